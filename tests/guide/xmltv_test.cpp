// The XMLTV reader: small guide texts against the programmes they must give,
// the time values, the two helpers, reading in pieces, and the real guides.
#include "guide/xmltv.h"
#include "zone_for_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <sstream>

namespace veld {
namespace {

struct Expected {
  std::string channel;
  std::string title;
  std::string desc;
  std::string start_label;
  std::string stop_label;
  std::uint64_t start;
  std::uint64_t stop;
};

// The guide flattened in a stable order: channels sorted, programmes in file order.
std::vector<Expected> flatten(const ProgrammeGuide& guide) {
  std::vector<std::string> keys;
  for (const auto& [key, list] : guide) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  std::vector<Expected> out;
  for (const auto& key : keys)
    for (const Programme& p : guide.at(key))
      out.push_back({key, std::string(p.title), std::string(p.desc), std::string(p.start_label),
                     std::string(p.stop_label), p.start, p.stop});
  return out;
}

std::string describe(const std::vector<Expected>& list) {
  std::ostringstream s;
  for (const Expected& e : list)
    s << "\n  {" << e.channel << " | " << e.title << " | " << e.desc << " | " << e.start_label << " | " << e.stop_label
      << " | " << e.start << " | " << e.stop << "}";
  return s.str();
}

bool same(const std::vector<Expected>& a, const std::vector<Expected>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Expected &x = a[i], &y = b[i];
    if (x.channel != y.channel || x.title != y.title || x.desc != y.desc || x.start_label != y.start_label ||
        x.stop_label != y.stop_label || x.start != y.start || x.stop != y.stop)
      return false;
  }
  return true;
}

struct Case {
  const char* name;
  std::string text;
  std::vector<Expected> expected;
};

const std::string usual_times = R"(start="20240101203000 +0000" stop="20240101213000 +0000")";

TEST(ParseXmltv, GuideTexts) {
  const std::vector<Case> cases = {
      {"times in +0000 read in UTC",
       "<tv><programme " + usual_times + R"( channel="A"><title lang="pt">Jornal</title></programme></tv>)",
       {{"a", "Jornal", "", "20:30", "21:30", 20240101203000, 20240101213000}}},
      {"channel ids differing in case share one entry, file order kept",
       R"(<programme start="20240101200000" channel="CNEWS.fr"><title>B</title></programme>)"
       R"(<programme start="20240101190000" channel="CNews.fr"><title>A</title></programme>)",
       {{"cnews.fr", "B", "", "20:00", "--:--", 20240101200000, 0},
        {"cnews.fr", "A", "", "19:00", "--:--", 20240101190000, 0}}},
      {"channel lower-cased in full Unicode, kept untrimmed and undecoded",
       R"(<programme channel=" ÉCRAN &amp; TV "><title>x</title></programme>)",
       {{" écran &amp; tv ", "x", "", "--:--", "--:--", 0, 0}}},
      {"entities decoded one after another; others stay",
       R"(<programme channel="c"><title lang="pt">Jornal &amp; Esporte</title>)"
       R"(<desc>&amp;lt; &amp;amp; &quot;a&quot; &#39;b&#39; &apos;c&apos; &#233; <![CDATA[d]]></desc></programme>)",
       {{"c", "Jornal & Esporte", "< &amp; \"a\" 'b' &apos;c&apos; &#233; <![CDATA[d]]>", "--:--", "--:--", 0, 0}}},
      {"first of two titles; text trimmed of Unicode white space",
       "<programme channel=\"c\"><title>\n\u00a0 Primeiro \t</title><title>Segundo</title></programme>",
       {{"c", "Primeiro", "", "--:--", "--:--", 0, 0}}},
      {"empty title stays empty, missing title says so",
       R"(<programme channel="c"><title lang="pt"></title></programme><programme channel="c"></programme>)",
       {{"c", "", "", "--:--", "--:--", 0, 0}, {"c", "Sem título", "", "--:--", "--:--", 0, 0}}},
      {"block without channel skipped, scan goes on",
       R"(<programme start="20240101200000"><title>x</title></programme>)"
       R"(<programme channel="k"><title>y</title></programme>)",
       {{"k", "y", "", "--:--", "--:--", 0, 0}}},
      {"single-quoted channel is not recognised",
       R"(<programme channel='k'><title>x</title></programme>)", {}},
      {"unterminated last programme ends the scan, earlier ones kept",
       R"(<programme channel="k"><title>a</title></programme><programme channel="k"><title>b</title>)", {{"k", "a", "", "--:--", "--:--", 0, 0}}},
      {"unclosed title inside the block is absent, not read from the next block",
       R"(<programme channel="k"><title>Breaking Bad</programme><programme channel="k"><title>x</title></programme>)",
       {{"k", "Sem título", "", "--:--", "--:--", 0, 0}, {"k", "x", "", "--:--", "--:--", 0, 0}}},
      {"attributes are read from the start tag only",
       R"(<programme channel="k"><title>t</title><desc>start="20240101200000"</desc></programme>)",
       {{"k", "t", "start=\"20240101200000\"", "--:--", "--:--", 0, 0}}},
      {"channel elements and other content ignored",
       R"(<tv><channel id="k"><display-name>K</display-name><desc>canal</desc></channel><!-- c -->)"
       R"(<programme channel="k"><category>x</category></programme></tv>)",
       {{"k", "Sem título", "", "--:--", "--:--", 0, 0}}},
      {"no programme at all", "<tv></tv>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = flatten(parse_xmltv(c.text));
    EXPECT_TRUE(same(got, c.expected)) << "got:" << describe(got) << "\nexpected:" << describe(c.expected);
  }
}

struct TimeRow {
  std::string value;
  std::string label;
  std::uint64_t number;
};

// Values read as written in every zone: no offset, or one that is not
// valid, or a first word that is not a valid date and time of 14 digits.
const std::vector<TimeRow> as_written = {
    {"20240115120000", "12:00", 20240115120000},                    // no offset
    {"20010829000500 BST", "00:05", 20010829000500},                // a named zone
    {"20240230120000 +0000", "12:00", 20240230120000},              // 30 February
    {"20230229120000 +0000", "12:00", 20230229120000},              // not a leap year
    {"20240431120000 -0300", "12:00", 20240431120000},              // 31 April
    {"20241301120000 +0000", "12:00", 20241301120000},              // month 13
    {"20240100120000 +0000", "12:00", 20240100120000},              // day 0
    {"20240115240000 +0000", "24:00", 20240115240000},              // hour 24
    {"20240115126000 +0000", "12:60", 20240115126000},              // minute 60
    {"20240115120060 +0000", "12:00", 20240115120060},              // second 60
    {"20240115120000 +2400", "12:00", 20240115120000},              // offset hour 24
    {"20240115120000 +0560", "12:00", 20240115120000},              // offset minute 60
    {"20240115120000 +05:30", "12:00", 20240115120000},             // not four digits
    {"20240115120000 0300", "12:00", 20240115120000},               // no sign
    {"20240115120000 +030", "12:00", 20240115120000},               // three digits
    {"20240115120000+0000", "12:00", 20240115120000},               // one word
    {"2024011512000 +0000", "12:00", 2024011512000},                // thirteen digits
    {"2024-01-15T12:00:00 +0000", "15:T1", 20240115120000},         // not all digits
    {"20240101", "--:--", 20240101},                                // eight digits
    {"20240101 +0000", "--:--", 20240101},
    {"200006031633", "16:33", 200006031633},                        // twelve digits, no seconds
    {"  20240101203000", "20:30", 20240101203000},                  // leading blanks before the token
    {"2024-01-01T20:30:00", "01:T2", 20240101203000},               // label cut from the bytes as written
    {"202401012030001234", "20:30", 20240101203000},                // stops after 14 digits
    {"", "--:--", 0},
    {"   ", "--:--", 0},
    {"abc", "--:--", 0},
    {"20240101\u00a020300000", "--:--", 20240101},                 // no-break space ends the token
    {"20240101éé203000", "--:--", 20240101203000},                  // bytes 9-12 inside multi-byte characters
    {"2024010120\xc3\xa9" "3000", "--:--", 20240101203000},       // byte 11 starts one
};

TEST(ParseGuideTime, WithoutOffsetAsWritten) {
  for (const TimeRow& r : as_written) {
    SCOPED_TRACE(r.value);
    const GuideTime t = parse_guide_time(r.value);
    EXPECT_EQ(t.label, r.label);
    EXPECT_EQ(t.number, r.number);
  }
}

#ifndef _WIN32
using testing::ZoneForTest;

std::string label_of(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  return digits.substr(8, 2) + ":" + digits.substr(10, 2);
}

// Times with an offset are instants shown in local time; everything else is
// read as written, whatever the zone.
TEST(ParseGuideTime, UnderSeveralZones) {
  const std::vector<const char*> zones = {"UTC", "America/Sao_Paulo", "Asia/Kolkata", "Australia/Lord_Howe",
                                          "Europe/Berlin"};
  struct Instant {
    std::string value;
    std::vector<std::uint64_t> local;  // one per zone, in the order above
  };
  const std::vector<Instant> instants = {
      {"20240115120000 +0000", {20240115120000, 20240115090000, 20240115173000, 20240115230000, 20240115130000}},
      {"20240115120000 -0300", {20240115150000, 20240115120000, 20240115203000, 20240116020000, 20240115160000}},
      {"20240115120000 +0530", {20240115063000, 20240115033000, 20240115120000, 20240115173000, 20240115073000}},
      {"20240115120000 +1245", {20240114231500, 20240114201500, 20240115044500, 20240115101500, 20240115001500}},
      {"20240101203000 +0000", {20240101203000, 20240101173000, 20240102020000, 20240102073000, 20240101213000}},
      {"20261220183000 -0300", {20261220213000, 20261220183000, 20261221030000, 20261221083000, 20261220223000}},
      {"20231231223000 -0300", {20240101013000, 20231231223000, 20240101070000, 20240101123000, 20240101023000}},
      {"  20240115120000\t-0300 x", {20240115150000, 20240115120000, 20240115203000, 20240116020000, 20240115160000}},
      {"20240229235959 -0000", {20240229235959, 20240229205959, 20240301052959, 20240301105959, 20240301005959}},
      // São Paulo still kept daylight saving in 2018.
      {"20180115120000 +0000", {20180115120000, 20180115100000, 20180115173000, 20180115230000, 20180115130000}},
      // Berlin moves to summer time at 01:00 UTC.
      {"20240331005959 +0000", {20240331005959, 20240330215959, 20240331062959, 20240331115959, 20240331015959}},
      {"20240331010000 +0000", {20240331010000, 20240330220000, 20240331063000, 20240331120000, 20240331030000}},
      // Lord Howe moves by half an hour, at 15:30 UTC in October, 15:00 in April.
      {"20241005152959 +0000", {20241005152959, 20241005122959, 20241005205959, 20241006015959, 20241005172959}},
      {"20241005153000 +0000", {20241005153000, 20241005123000, 20241005210000, 20241006023000, 20241005173000}},
      {"20240406145959 +0000", {20240406145959, 20240406115959, 20240406202959, 20240407015959, 20240406165959}},
      {"20240406150000 +0000", {20240406150000, 20240406120000, 20240406203000, 20240407013000, 20240406170000}},
  };
  for (std::size_t z = 0; z < zones.size(); ++z) {
    SCOPED_TRACE(zones[z]);
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path("/usr/share/zoneinfo") / zones[z]))
        << "zone data missing (package tzdata)";
    const ZoneForTest zone(zones[z]);
    // Twice: the second pass reads what the first left behind.
    for (int pass = 0; pass < 2; ++pass) {
      for (const Instant& i : instants) {
        SCOPED_TRACE(i.value);
        const GuideTime t = parse_guide_time(i.value);
        EXPECT_EQ(t.number, i.local[z]);
        EXPECT_EQ(t.label, label_of(i.local[z]));
      }
      for (const TimeRow& r : as_written) {
        SCOPED_TRACE(r.value);
        const GuideTime t = parse_guide_time(r.value);
        EXPECT_EQ(t.label, r.label);
        EXPECT_EQ(t.number, r.number);
      }
    }
    // The scan keeps the offsets of the hours it has seen: the same times,
    // on both sides of each change.
    std::string text;
    for (const Instant& i : instants) text += "<programme start=\"" + i.value + "\" channel=\"c\"></programme>\n";
    const ProgrammeGuide guide = parse_xmltv(text);
    ASSERT_EQ(guide.at("c").size(), instants.size());
    for (std::size_t k = 0; k < instants.size(); ++k) {
      SCOPED_TRACE(instants[k].value);
      EXPECT_EQ(guide.at("c")[k].start, instants[k].local[z]);
      EXPECT_EQ(guide.at("c")[k].start_label, label_of(instants[k].local[z]));
    }
  }
}

#endif

// A block's channel, start and stop are the values xml_attribute finds in its
// start tag, however the tag is written.
TEST(ParseXmltv, BlockAttributesAsXmlAttributeFindsThem) {
  const std::vector<std::string> tags = {
      R"(<programme start="20261220180000" stop="20261220190000" channel="Globo.br">)",
      R"(<programme channel="a" stop="20261220190000" start="20261220180000">)",
      R"(<programme xstart="1" start="20261220180000" channel="a">)",
      R"(<programme start="x channel="b" stop="2">)",
      R"(<programme channel="c" start="20261220180000)",
      R"(<programme channel="d="e" start="3" startx="4">)",
      R"(<programme channel = "f" channel="g" stop='5' stop="6">)",
      R"(<programme channel="h" start=")",
  };
  for (const std::string& tag : tags) {
    SCOPED_TRACE(tag);
    const ProgrammeGuide guide = parse_xmltv(tag + "<title>T</title></programme>");
    const auto channel = xml_attribute(tag, "channel");
    ASSERT_EQ(guide.size(), channel ? 1u : 0u);
    if (!channel) continue;
    const auto& list = guide.begin()->second;  // the one channel, its key lower-cased
    ASSERT_EQ(list.size(), 1u);
    const GuideTime start = parse_guide_time(xml_attribute(tag, "start").value_or(""));
    const GuideTime stop = parse_guide_time(xml_attribute(tag, "stop").value_or(""));
    EXPECT_EQ(list[0].start, start.number);
    EXPECT_EQ(list[0].start_label, start.label);
    EXPECT_EQ(list[0].stop, stop.number);
    EXPECT_EQ(list[0].stop_label, stop.label);
  }
}

// A guide's texts are in storage its copies share.
TEST(ProgrammeGuideText, ACopyKeepsTheTextsOfAGuideThatIsGone) {
  ProgrammeGuide copy;
  {
    const ProgrammeGuide guide = parse_xmltv("<programme channel=\"c\"><title>Jornal</title><desc>Hoje</desc></programme>");
    copy = guide;
  }
  ASSERT_EQ(copy.at("c").size(), 1u);
  EXPECT_EQ(copy.at("c")[0].title, "Jornal");
  EXPECT_EQ(copy.at("c")[0].desc, "Hoje");
}

TEST(XmlHelpers, AttributeAndElementText) {
  const std::string tag = R"(<programme xstart="1" start="2 +0" channel="a &amp; b" stop='3')";
  EXPECT_EQ(xml_attribute(tag, "start"), "1");  // plain substring search: xstart comes first
  EXPECT_EQ(xml_attribute(tag, "channel"), "a &amp; b");
  EXPECT_EQ(xml_attribute(tag, "stop"), std::nullopt);
  EXPECT_EQ(xml_attribute(R"(<p channel="open)", "channel"), std::nullopt);
  EXPECT_EQ(xml_attribute(R"(<p channel = "x")", "channel"), std::nullopt);

  EXPECT_EQ(xml_element_text("<title lang=\"pt\"> A &amp;amp; B </title>", "title"), "A &amp; B");  // each reference once
  EXPECT_EQ(xml_element_text("<desc>x", "desc"), std::nullopt);
  EXPECT_EQ(xml_element_text("<desc", "desc"), std::nullopt);
  EXPECT_EQ(xml_element_text("<x>y</x>", "desc"), std::nullopt);
  EXPECT_EQ(xml_element_text("<desc/><desc>z</desc>", "desc"), "<desc>z");
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t programme_count(const ProgrammeGuide& guide) {
  return std::accumulate(guide.begin(), guide.end(), std::size_t{0},
                         [](std::size_t n, const auto& entry) { return n + entry.second.size(); });
}

// Every split of the text into pieces gives what one call on the whole gives,
// including blocks and patterns cut at every position.
TEST(XmltvScanner, PiecesGiveTheWholeResult) {
  const std::string text =
      "<tv><programme " + usual_times +
      R"( channel="A"><title>Um é</title><desc>d</desc></programme>  <programme channel="B"><title>Dois</title></programme>)"
      R"(<programme channel="A"><title>Três</title></programme><programme channel="C"><title>cut)";
  const auto whole = flatten(parse_xmltv(text));
  ASSERT_EQ(whole.size(), 3u);
  for (std::size_t piece = 1; piece <= text.size(); ++piece) {
    XmltvScanner scanner;
    for (std::size_t at = 0; at < text.size(); at += piece) scanner.feed(std::string_view(text).substr(at, piece));
    const auto got = flatten(scanner.finish());
    ASSERT_TRUE(same(got, whole)) << "piece " << piece << describe(got);
  }
}

std::string titles(const ProgrammeGuide& guide) {
  std::string out;
  for (const Expected& e : flatten(guide)) out += (out.empty() ? "" : "|") + e.title;
  return out;
}

// A block longer than the limit is dropped, whole or in pieces, and the scan
// goes on after its end; pieces cut anywhere agree with the whole text.
TEST(XmltvScanner, LongBlocksAreDropped) {
  const std::size_t limit = max_programme_block;
  // A block of exactly `length` bytes.
  const auto block = [](std::string_view title, std::size_t length) {
    std::string b = "<programme channel=\"c\"><title>" + std::string(title) + "</title>";
    b.append(length - b.size() - 12, ' ');
    return b + "</programme>";
  };
  const std::string next = block("b", 100);
  const struct {
    const char* what;
    std::string text;
    const char* titles;
  } cases[] = {
      {"a block of the limit is read", block("a", limit) + next, "a|b"},
      {"one byte more is dropped", block("a", limit + 1) + next, "b"},
      {"a block of 3 MiB is dropped", block("a", 3 * limit) + next, "b"},
      {"an unterminated long block ends the scan",
       next + "<programme channel=\"c\"><title>a</title>" + std::string(3 * limit, ' '), "b"},
      {"a programme inside a dropped block goes with it",
       "<programme channel=\"c\">" + std::string(2 * limit, ' ') + block("inner", 100) + next, "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(titles(parse_xmltv(c.text)), c.titles);
    for (const std::size_t piece : {std::size_t{509}, std::size_t{4093}, limit - 1, limit + 1}) {
      XmltvScanner scanner;
      for (std::size_t at = 0; at < c.text.size(); at += piece) scanner.feed(std::string_view(c.text).substr(at, piece));
      EXPECT_EQ(titles(scanner.finish()), c.titles) << "piece " << piece;
    }
  }
  // The end of a dropped block cut by a piece boundary after each of its bytes.
  const std::size_t piece = 4096;
  for (std::size_t before = 1; before < 12; ++before) {
    const std::string text = block("a", 2 * limit + piece - before + 12) + next;
    XmltvScanner scanner;
    for (std::size_t at = 0; at < text.size(); at += piece) scanner.feed(std::string_view(text).substr(at, piece));
    EXPECT_EQ(titles(scanner.finish()), "b") << before << " byte(s) before the boundary";
  }
}

TEST(ParseXmltv, RealGuidesParse) {
  const std::filesystem::path dir = std::filesystem::path(VELD_REAL_FIXTURES_DIR) / "xmltv";
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    const std::string text = read_file(entry.path());
    const ProgrammeGuide guide = parse_xmltv(text);
    // Pieces of a real guide agree with the whole too.
    XmltvScanner scanner;
    for (std::size_t at = 0; at < text.size(); at += 4093) scanner.feed(std::string_view(text).substr(at, 4093));
    EXPECT_TRUE(same(flatten(scanner.finish()), flatten(guide)));
    ++files;
  }
  EXPECT_GE(files, 16u);

  const ProgrammeGuide ru = parse_xmltv(read_file(dir / "iptvorgepg_guide_ru.xml"));
  EXPECT_EQ(programme_count(ru), 11097u);
  EXPECT_EQ(programme_count(parse_xmltv(read_file(dir / "iptvorgepg_programme-tv.net.xml"))), 9204u);
  EXPECT_EQ(programme_count(parse_xmltv(read_file(dir / "jellyfin_UK_Data.xml"))), 1964u);

  // Two programmes; the first has two titles and entities that decode in turn.
  const auto amp = flatten(parse_xmltv(read_file(dir / "veld_entities.xml")));
  ASSERT_EQ(amp.size(), 2u);
  EXPECT_EQ(amp[0].channel, "cultura.br");
  EXPECT_EQ(amp[0].title, "Madrugada & Companhia");
  EXPECT_EQ(amp[0].desc, "& música && poesia &amp; conversa <\n      &< <amp;");
  EXPECT_EQ(amp[0].start_label, "00:05");
  EXPECT_EQ(amp[0].stop, 0u);
  EXPECT_EQ(amp[1].channel, "globo.br");

  // The unclosed title gives the missing-title text.
  const auto broken = flatten(parse_xmltv(read_file(dir / "ektoxmltv_broken.xml")));
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_EQ(broken[0].title, "Sem título");
  EXPECT_EQ(broken[0].start, 20220331150000u);
}

}  // namespace
}  // namespace veld
