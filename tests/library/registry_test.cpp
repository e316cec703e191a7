// The registry file: reading and writing rules, what it cannot read kept,
// protected URL fields, saves that never leave a broken file (two processes
// saving at once included), start-up, and the operations on AppState.
#include "app/app_state.h"
#include "fake_platform.h"
#include "library/registry.h"
#include "platform/data_protection.h"
#include "platform/file_sync.h"
#include "app/actions.h"
#include "services/cache.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace veld {
namespace {

namespace fs = std::filesystem;
using testing::FakeDataProtection;
using testing::SandboxedPlatform;
using testing::TempDir;

// Binary mode hands back the bytes as stored, so a comparison sees CR LF ends unchanged on Windows
// too. A file that cannot be opened gives "", the same as an empty one, so a test that must tell
// the two apart also asks fs::exists.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Makes the parent folders first, because a test may write the registry before a save has made its
// folder. The unnamed stream is closed at the end of its statement, so the text can be read back
// as soon as this returns.
void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// What FakeDataProtection stores for `plain`.
std::string fake(std::string_view plain) { return std::get<std::string>(FakeDataProtection().protect(plain)); }

// The part of an entry that a reader of the registry sees. Stored texts and fields after the
// fourth are left out here; the tests check those through the bytes of the written file.
struct Expected {
  std::string name, location;
  std::optional<std::string> source_url, epg_url;
};

void expect_entries(const std::vector<PlaylistEntry>& got, const std::vector<Expected>& want) {
  // An ASSERT leaves only this helper, not the test that called it. It is fatal so that the loop
  // below never indexes past the end of a shorter result.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    EXPECT_EQ(got[i].name, want[i].name);
    EXPECT_EQ(got[i].location, want[i].location);
    EXPECT_EQ(got[i].source_url, want[i].source_url);
    EXPECT_EQ(got[i].epg_url, want[i].epg_url);
  }
}

// Each case is a full circle: text to entries, entries to text, and that text to entries again.
// The written form is fixed at three bars before the line feed, so "Dois|/x.m3u" comes back as
// "Dois|/x.m3u||".
TEST(RegistryFile, ReadingAndWritingRules) {
  const std::string web = "http://listas.exemplo.com.br/a.m3u";
  const std::string guide = "http://listas.exemplo.com.br/guia.xml";
  struct Case {
    const char* name;
    std::string text;
    std::vector<Expected> entries;
    std::string written;  // format_playlists of what was read
  } cases[] = {
      {"local entry without guide is kept byte for byte", "Local|/m/a.m3u||\n", {{"Local", "/m/a.m3u", {}, {}}},
       "Local|/m/a.m3u||\n"},
      {"plain URLs are read and written protected", "Web|/c/web_1.m3u|" + web + "|" + guide + "\n",
       {{"Web", "/c/web_1.m3u", web, guide}}, "Web|/c/web_1.m3u|" + fake(web) + "|" + fake(guide) + "\n"},
      {"protected URLs are opened", "Web|/c/w.m3u|" + fake(web) + "|\n", {{"Web", "/c/w.m3u", web, {}}},
       "Web|/c/w.m3u|" + fake(web) + "|\n"},
      {"two pieces", "Dois|/x.m3u\n", {{"Dois", "/x.m3u", {}, {}}}, "Dois|/x.m3u||\n"},
      {"white space around pieces, blank URL pieces", " \tN  | /p.m3u |   | \u00a0\u3000 \n",
       {{"N", "/p.m3u", {}, {}}}, "N|/p.m3u||\n"},
      {"lines without a bar and empty lines are skipped", "sem barra\n\nA|/a||\n\n", {{"A", "/a", {}, {}}},
       "A|/a||\n"},
      {"fields after the fourth are written back", "A|/a|||resto| e mais \n", {{"A", "/a", {}, {}}},
       "A|/a|||resto| e mais \n"},
      {"CR LF line ends", "A|/a||\r\nB|/b|" + web + "|\r\n",
       {{"A", "/a", {}, {}}, {"B", "/b", web, {}}}, "A|/a||\nB|/b|" + fake(web) + "|\n"},
      {"a last line without line feed", "A|/a||\nB|/b", {{"A", "/a", {}, {}}, {"B", "/b", {}, {}}},
       "A|/a||\nB|/b||\n"},
      {"empty name and location are taken", "|||\n", {{"", "", {}, {}}}, "|||\n"},
      {"a line that is not UTF-8 gives no entry", "A|/a||\nB\xff|/b||\n", {{"A", "/a", {}, {}}}, "A|/a||\n"},
      {"empty file", "", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDataProtection protection;
    const std::vector<PlaylistEntry> entries = parse_playlists(c.text, protection);
    expect_entries(entries, c.entries);
    const std::string written = format_playlists(entries, protection);
    EXPECT_EQ(written, c.written);
    // Reading the written text must give the same entries, so formatting loses no field even where
    // it changed the bytes, as it does for a plain URL that is now protected.
    expect_entries(parse_playlists(written, protection), c.entries);
  }
}

// What gives no entry comes back byte for byte, at its place, with the
// entries around it.
TEST(RegistryFile, WhatCannotBeReadIsWrittenBackUnchanged) {
  // These cases go through parse_registry and format_registry, which carry the unread lines along.
  // The pair parse_playlists and format_playlists of the test above drops them: there the line
  // with the \xff byte is gone from the output.
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> entry_names;
    // Counts lines holding something that gives no entry, and also entry lines with text after the
    // fourth field: "A|/a|||x|y" yields entry A and still counts 1. Blank lines count 0 and are
    // not written back.
    std::size_t kept;  // kept_line_count
    std::string written;
  } cases[] = {
      {"a byte that is not UTF-8", "A|/a||\nB\xff|/b||\nC|/c||\n", {"A", "C"}, 1, "A|/a||\nB\xff|/b||\nC|/c||\n"},
      {"Windows-1252 text, CR LF ends", "Caf\xe9|/c||\r\nA|/a||\r\n", {"A"}, 1, "Caf\xe9|/c||\nA|/a||\n"},
      {"lines without a bar, first and last", "# notas\nA|/a||\nfim sem quebra", {"A"}, 2,
       "# notas\nA|/a||\nfim sem quebra\n"},
      {"fields after the fourth", "A|/a|||x|y \r\r\nB|/b||\n", {"A", "B"}, 1, "A|/a|||x|y \nB|/b||\n"},
      {"blank lines carry nothing", "\n \t\n\r\nA|/a||\n\u00a0\n", {"A"}, 0, "A|/a||\n"},
      {"nothing readable", "\xff\xfe|\n\xc3\n", {}, 2, "\xff\xfe|\n\xc3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDataProtection protection;
    const RegistryContents contents = parse_registry(c.text, protection);
    std::vector<std::string> names;
    for (const PlaylistEntry& entry : contents.entries) names.push_back(entry.name);
    EXPECT_EQ(names, c.entry_names);
    EXPECT_EQ(kept_line_count(contents), c.kept);
    // Line ends are the one thing that changes: CR LF, and even CR CR LF, become a single line
    // feed, while the space before them in "x|y " stays. A last line without a line feed gains
    // one.
    EXPECT_EQ(format_registry(contents, protection), c.written);
  }
}

TEST(RegistryFile, MissingOrUnreadableFileIsAnEmptyRegistry) {
  SandboxedPlatform fakes;
  EXPECT_TRUE(load_playlists(fakes.environment, fakes.data_protection).empty());
  // A folder passes a check that the path exists but cannot be read as text, so the loader has to
  // cope with a failed read and not only with a missing name.
  fs::create_directories(fakes.registry_file());  // a folder where the file should be
  EXPECT_TRUE(load_playlists(fakes.environment, fakes.data_protection).empty());
}

TEST(RegistryFile, FoldersFollowTheDataFolderOrFallBackToRelativeNames) {
  SandboxedPlatform fakes;
  const fs::path home = fakes.root.path() / "data" / "veldhome";
  EXPECT_EQ(playlists_file_path(fakes.environment), home / "playlists.txt");
  EXPECT_EQ(cache_folder_path(fakes.environment), home / "cache");
  // Nothing else in this test makes the cache folder: asking for its path is what creates it.
  EXPECT_TRUE(fs::is_directory(home / "cache"));

  // An environment with nothing set names no data folder, so the registry path is the bare file
  // name, relative to the working directory.
  testing::FakeEnvironment nothing;
  EXPECT_EQ(playlists_file_path(nothing), fs::path("playlists.txt"));
}

// The start of the system protection's stored form.
#ifdef _WIN32
constexpr std::string_view protected_prefix = "dpapi1:";
#else
constexpr std::string_view protected_prefix = "sbx1:";
#endif

// The real protection, with the key file of a sandbox.
struct KeyedProtection {
  // Must stay declared before the protection: members are initialised in order of declaration, and
  // the key path below is built from this folder.
  TempDir dir;
  platform::SystemDataProtection protection{dir.path() / "veld.key"};
};

TEST(RegistryProtection, AccountUrlsNeverReachTheFileInTheClear) {
  SandboxedPlatform fakes;
  KeyedProtection keyed;
  // Holds characters with a meaning inside a URL (&, # and %), so the comparison after loading
  // shows that the address comes back exactly, with nothing escaped or cut.
  const std::string password = "Senha&#Forte%9";
  const std::string source = "http://painel.exemplo.tv:8080/get.php?username=joana&password=" + password +
                             "&type=m3u_plus&output=m3u8";
  const std::string guide = "http://painel.exemplo.tv:8080/xmltv.php?username=joana&password=" + password;
  save_playlists({PlaylistEntry{"VIP", "/c/xtream_1.m3u", source, guide}}, fakes.environment, keyed.protection);

  const std::string file = read_file(fakes.registry_file());
  EXPECT_EQ(file.find(password), std::string::npos);
  EXPECT_EQ(file.find("joana"), std::string::npos);
  EXPECT_EQ(file.find("painel"), std::string::npos);
  // Three bars and one line feed are just the separators of a single entry, so the protected texts
  // contain neither character and cannot split the line.
  EXPECT_EQ(std::count(file.begin(), file.end(), '|'), 3);
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1);
  // Only the two URL fields are protected; name and location stay readable at the start of the
  // line.
  EXPECT_TRUE(file.starts_with("VIP|/c/xtream_1.m3u|" + std::string(protected_prefix)));

  expect_entries(load_playlists(fakes.environment, keyed.protection), {{"VIP", "/c/xtream_1.m3u", source, guide}});
}

TEST(RegistryProtection, AFieldThatCannotBeOpenedIsKeptByteForByte) {
  SandboxedPlatform fakes;
  // Two key files in two folders: what one protects, the other cannot open, which stands for a
  // registry written under another key.
  KeyedProtection mine, theirs;
#ifdef _WIN32
  // DPAPI opens whatever this user protected, key file or not: another
  // user's value reads here as one that does not open.
  const std::string stored_source = std::string(protected_prefix) + "AQAAANCMnd8BFdERjHoAwE/Cl+sBAAAAbm90IG91cnM=";
#else
  const std::string stored_source =
      std::get<std::string>(theirs.protection.protect("http://outro.exemplo.tv/get.php?username=a"));
#endif
  const std::string stored_guide = std::string(protected_prefix) + "bm90IGEgYm94";  // damaged: too short to open
  const std::string line = "Deles|/c/xtream_2.m3u|" + stored_source + "|" + stored_guide + "\n";
  write_file(fakes.registry_file(), "Minha|/m/minha.m3u||\n" + line);

  std::vector<PlaylistEntry> entries = load_playlists(fakes.environment, mine.protection);
  ASSERT_EQ(entries.size(), 2u);
  // An address that does not open is absent, yet the entry itself is still listed. With no source
  // URL to go by, it counts as a local file.
  EXPECT_FALSE(entries[1].source_url);
  EXPECT_FALSE(entries[1].epg_url);
  EXPECT_EQ(source_kind(entries[1]), PlaylistSourceKind::LocalFile);

  // Changing one entry rewrites the whole file, which is the moment when the unopened texts of the
  // other entry could be lost. They travel with the loaded entries, so its line must come back
  // identical.
  entries[0].name = "Minha renomeada";
  save_playlists(entries, fakes.environment, mine.protection);
  EXPECT_EQ(read_file(fakes.registry_file()), "Minha renomeada|/m/minha.m3u||\n" + line);

  // A new URL replaces the kept text.
  AppState state(fakes.platform);
  ASSERT_EQ(state.playlists.size(), 2u);
  // Sets the kept text by hand, so that there is certainly an old source text for the add below to
  // replace, whatever this state's own protection made of the field when loading.
  state.playlists[1].stored_source_url = stored_source;
  set_playlist_epg_url(state, state.platform, 1, std::string("http://guia.exemplo.tv/epg.xml"));
  // The location is that of entry 1, so this updates the entry and gives it a source URL instead
  // of appending a third one.
  add_or_update_playlist(state, "Deles", "/c/xtream_2.m3u", std::string("http://novo.exemplo.tv/l.m3u"));
  EXPECT_EQ(read_file(fakes.registry_file()).find(protected_prefix), std::string::npos) << "both kept texts replaced";
}

TEST(RegistryProtection, AFailedProtectionNeverEmptiesAField) {
  SandboxedPlatform fakes;
  const std::string web = "http://listas.exemplo.com.br/a.m3u";
  const std::string guide = "http://listas.exemplo.com.br/guia.xml";
  const std::string plain_guide = "http://antigo.exemplo/epg.xml";  // from an older, unprotected file
  // Two entries, one with protected fields and one with a guide still in the clear, so that both
  // kinds of stored text are tried when protection fails.
  const std::string kept = "Web|/c/w.m3u|" + fake(web) + "|" + fake(guide) + "\nVelha|/c/v.m3u||" + plain_guide + "\n";
  write_file(fakes.registry_file(), kept);
  AppState state(fakes.platform);
  ASSERT_EQ(state.playlists.size(), 2u);
  // Set only after the state has loaded: the addresses are already open in memory, and what fails
  // from here on is protecting them for a save.
  fakes.data_protection.failure = platform::ProtectionFailure::key_damaged;

  // The name does not change; the call is there to make the state save.
  rename_playlist(state, state.platform, 1, "Velha");
  EXPECT_EQ(read_file(fakes.registry_file()), kept) << "each field keeps the text it had";
  EXPECT_EQ(state.registry_warning,
            "⚠ Não foi possível proteger os endereços das listas: a chave veld.key está danificada");

  // A URL changed meanwhile is used in this session; the file keeps the old
  // one rather than nothing. A new entry has no text to keep: its field stays
  // empty, never the URL in the clear.
  set_playlist_epg_url(state, state.platform, 0, std::string("http://novo.exemplo/guia.xml"));
  add_or_update_playlist(state, "Nova", "/c/n.m3u", std::string("http://nova.exemplo/l.m3u"));
  EXPECT_EQ(state.playlists[0].epg_url, "http://novo.exemplo/guia.xml");
  EXPECT_EQ(read_file(fakes.registry_file()), kept + "Nova|/c/n.m3u||\n");

  // Clearing a URL still clears its field.
  set_playlist_epg_url(state, state.platform, 1, std::nullopt);
  // An absent URL needs no protection, so clearing works even while protection fails. It must not
  // be mistaken for a field to be kept, or a user could not remove an address. The other entry
  // still has its old guide text.
  EXPECT_EQ(read_file(fakes.registry_file()), "Web|/c/w.m3u|" + fake(web) + "|" + fake(guide) +
                                                  "\nVelha|/c/v.m3u||\nNova|/c/n.m3u||\n");

  // Once protection works again every URL is written as it now is.
  fakes.data_protection.failure.reset();
  // Cleared by hand, so that the check at the end shows whether the next save raises a warning of
  // its own.
  state.registry_warning.reset();
  rename_playlist(state, state.platform, 2, "Nova");
  // The new guide of the first entry and the source of "Nova", both held only in memory during the
  // failure, now reach the file. The values in memory therefore have to outlive a failed save.
  EXPECT_EQ(read_file(fakes.registry_file()), "Web|/c/w.m3u|" + fake(web) + "|" + fake("http://novo.exemplo/guia.xml") +
                                                  "\nVelha|/c/v.m3u||\nNova|/c/n.m3u|" +
                                                  fake("http://nova.exemplo/l.m3u") + "|\n");
  EXPECT_FALSE(state.registry_warning);

  // The same rule for a registry saved from outside the library's state.
  fakes.data_protection.failure = platform::ProtectionFailure::unavailable;
  // The caller is told why protection failed, but the file is still written, with the stored text
  // where there is one.
  EXPECT_EQ(save_playlists(state.playlists, fakes.environment, fakes.data_protection),
            platform::ProtectionFailure::unavailable);
  EXPECT_NE(read_file(fakes.registry_file()).find(fake(web)), std::string::npos);
}

#ifndef _WIN32
// The real key file: one of ours with an open mode is made private and used;
// one of another user's is refused and the stored texts stay.
TEST(RegistryProtection, TheKeyFileIsMendedOrTheStoredTextsKept) {
  SandboxedPlatform fakes;
  KeyedProtection keyed;
  // Everything is fake except the protection, so AppState works with a real key file while
  // processes and dialogs stay simulated.
  platform::Platform keyed_platform{fakes.environment,  fakes.processes, fakes.child_windows, fakes.pipe_writer,
                                    keyed.protection,   fakes.clock,     fakes.file_dialog,   fakes.jobs};
  const auto key_file = keyed.dir.path() / "veld.key";
  const std::string source = "http://painel.exemplo.tv:8080/get.php?username=joana&password=segredo";
  // This first save also brings the key file into being, so the mode change has to come after it.
  ASSERT_EQ(save_playlists({PlaylistEntry{"VIP", "/c/xtream_1.m3u", source, {}}}, fakes.environment,
                           keyed.protection),
            std::nullopt);
  ::chmod(key_file.c_str(), 0644);

  AppState state(keyed_platform);
  ASSERT_EQ(state.playlists.size(), 1u);
  EXPECT_EQ(state.playlists[0].source_url, source);
  rename_playlist(state, state.platform, 0, "VIP 2");
  EXPECT_FALSE(state.registry_warning);
  struct stat info {};
  ASSERT_EQ(::stat(key_file.c_str(), &info), 0);
  // Neither the load nor the save above may leave the key readable by others: the mode went from
  // 0644 back to owner only, and the stored address still opened.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  expect_entries(load_playlists(fakes.environment, keyed.protection), {{"VIP 2", "/c/xtream_1.m3u", source, {}}});

  // Changing a file's owner needs root. The checks above have already run at this point, so an
  // ordinary user still gets that half of the test.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give the key to another user";
  const std::string before = read_file(fakes.registry_file());
  ASSERT_EQ(::chown(key_file.c_str(), 54321, 54321), 0);
  ::chmod(key_file.c_str(), 0644);
  rename_playlist(state, state.platform, 0, "VIP 3");
  EXPECT_EQ(state.registry_warning,
            "⚠ Não foi possível proteger os endereços das listas: a chave veld.key é de outro usuário e não é privada");
  const std::string after = read_file(fakes.registry_file());
  // Compares from the first bar on. The rename must go through, as the next check shows, while
  // location and protected text stay exactly as they were.
  EXPECT_EQ(after.substr(after.find('|')), before.substr(before.find('|')));
  EXPECT_TRUE(after.starts_with("VIP 3|"));
}

// A deleted or replaced key: the account's addresses no longer open. Start-up
// says so once and writes nothing; "Atualizar" says so again instead of
// reporting the copy on disk as reloaded.
TEST(RegistryProtection, ALostKeyIsToldInsteadOfAReload) {
  // A deleted key and a different key must look the same to the user: in both cases the stored
  // texts no longer open.
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced key" : "deleted key");
    SandboxedPlatform fakes;
    KeyedProtection keyed;
    platform::Platform keyed_platform{fakes.environment, fakes.processes, fakes.child_windows, fakes.pipe_writer,
                                      keyed.protection,  fakes.clock,     fakes.file_dialog,   fakes.jobs};
    const fs::path key_file = keyed.dir.path() / "veld.key";
    const fs::path cached = fakes.root.path() / "xtream_1.m3u";
    write_file(cached, "#EXTM3U\n#EXTINF:-1,Canal\nhttp://127.0.0.1/1\n");
    const std::string source = "http://painel.exemplo.tv:8080/get.php?username=joana&password=segredo";
    const std::string guide = "http://painel.exemplo.tv:8080/xmltv.php?username=joana&password=segredo";
    const fs::path local = cached.string() + ".local";
    // A second list file, because entries are told apart by location: the local entry needs a path
    // of its own.
    fs::copy_file(cached, local);
    save_playlists({PlaylistEntry{"VIP", cached.string(), source, guide}, PlaylistEntry{"Local", local.string(), {}, {}}},
                   fakes.environment, keyed.protection);
    const std::string saved = read_file(fakes.registry_file());
    // Only after the save, so that the registry holds texts made with the key that is now gone.
    fs::remove(key_file);
    if (replaced) {
      write_file(key_file, std::string(32, 'k'));
      // Owner-only access keeps the file mode out of this case: what is tested is a key with other
      // contents, not one that is too open.
      fs::permissions(key_file, fs::perms::owner_read | fs::perms::owner_write);
    }

    AppState state(keyed_platform);
    ASSERT_EQ(state.playlists.size(), 2u);
    // The number counts addresses, not entries: the source and the guide of the one entry "VIP"
    // make 2.
    EXPECT_EQ(state.registry_warning,
              "⚠ 2 endereço(s) protegido(s) não puderam ser abertos; adicione a lista novamente.");
    EXPECT_EQ(state.items.size(), 1u) << "the copy on disk still plays";
    refresh_playlist(state, 0);
    EXPECT_EQ(state.status_message,
              "⚠ 2 endereço(s) protegido(s) não puderam ser abertos; adicione a lista novamente.");
    // With no address there is nothing to download, so the refresh has to stop before it starts a
    // process.
    EXPECT_TRUE(fakes.processes.spawned.empty());
    refresh_playlist(state, 1);
    EXPECT_EQ(state.status_message, "Lista 'Local' recarregada do disco.") << "a local entry as before";
    // Start-up and both refreshes left the registry alone. A save here could have replaced texts
    // that open again once the right key is back.
    EXPECT_EQ(read_file(fakes.registry_file()), saved);
  }
}
#endif

// The names in the registry's folder.
std::set<std::string> folder_names(const fs::path& folder) {
  std::set<std::string> names;
  // A set, because the order in which a folder lists its files is not specified.
  for (const auto& item : fs::directory_iterator(folder)) names.insert(item.path().filename().string());
  return names;
}

TEST(RegistrySave, ACrashBeforeTheRenameLeavesTheOldRegistry) {
  SandboxedPlatform fakes;
  save_playlists({PlaylistEntry{"Antiga", "/a.m3u", {}, {}}}, fakes.environment, fakes.data_protection);
  const std::string before = read_file(fakes.registry_file());

  // What a save interrupted after writing its temporary file leaves behind.
  const fs::path temporary = unique_path_beside(fakes.registry_file(), ".tmp");
  write_file(temporary, "Nova|/n");
  expect_entries(load_playlists(fakes.environment, fakes.data_protection), {{"Antiga", "/a.m3u", {}, {}}});
  EXPECT_EQ(read_file(fakes.registry_file()), before);

  // The next save goes through all the same, and leaves no file of its own.
  save_playlists({PlaylistEntry{"Nova", "/n.m3u", {}, {}}}, fakes.environment, fakes.data_protection);
  EXPECT_EQ(read_file(fakes.registry_file()), "Nova|/n.m3u||\n");
  // The earlier leftover is still there: a save removes only its own temporary file, since another
  // one might belong to a process that is saving right now.
  EXPECT_EQ(folder_names(fakes.registry_file().parent_path()),
            (std::set<std::string>{"playlists.txt", temporary.filename().string()}));

  // The next start is the one instance running: it sweeps the leftover away,
  // and nothing else.
  write_file(fakes.registry_file().parent_path() / "notas.tmp", "x");
  LibraryState library;
  open_registry(library, fakes.platform);
  // The ending .tmp alone is not enough to be swept: "notas.tmp" stays because its name is not one
  // made for a save.
  EXPECT_EQ(folder_names(fakes.registry_file().parent_path()),
            (std::set<std::string>{"playlists.txt", "notas.tmp"}));
}

#ifndef _WIN32
TEST(RegistrySave, AFullDiskKeepsTheOldRegistryAndIsSilent) {
  SandboxedPlatform fakes;
  save_playlists({PlaylistEntry{"Antiga", "/a.m3u", {}, {}}}, fakes.environment, fakes.data_protection);

  // A file size limit makes writes fail past 8 bytes, as a full disk does.
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with an error, which is the path to be tested.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  // Only the soft limit is lowered. With the hard limit untouched, a process without privileges
  // may raise it again afterwards.
  small.rlim_cur = 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The new text, "Nova|/n.m3u||" and its line feed, is 14 bytes, so it cannot be written whole
  // under a limit of 8.
  save_playlists({PlaylistEntry{"Nova", "/n.m3u", {}, {}}}, fakes.environment, fakes.data_protection);
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(read_file(fakes.registry_file()), "Antiga|/a.m3u||\n");
  // The failed save has to remove its partial temporary file as well as leave the registry as it
  // was.
  EXPECT_EQ(folder_names(fakes.registry_file().parent_path()), std::set<std::string>{"playlists.txt"});
}

TEST(RegistrySave, TheFileIsThisUsersAlone) {
  SandboxedPlatform fakes;
  // Under this mask a file created with the usual 0666 would end up 0644, so the 0600 below can
  // only come from the save asking for it. The mask belongs to the whole process and is put back
  // right after the save.
  const mode_t mask = ::umask(022);
  save_playlists({PlaylistEntry{"A", "/a.m3u", {}, {}}}, fakes.environment, fakes.data_protection);
  ::umask(mask);
  struct stat info {};
  ASSERT_EQ(::stat(fakes.registry_file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A save's own file is made new: a name already there, a link included,
  // is neither written nor written through.
  const fs::path elsewhere = fakes.root.path() / "outro.txt";
  write_file(elsewhere, "de outro");
  const fs::path taken = unique_path_beside(fakes.registry_file(), ".tmp");
  fs::create_symlink(elsewhere, taken);
  // Creation must fail on a taken name. Opening the link for writing instead would have replaced
  // the contents of "outro.txt", which the next check reads.
  EXPECT_FALSE(platform::create_file_synced(taken, "A|/a||\n"));
  EXPECT_EQ(read_file(elsewhere), "de outro");
  EXPECT_TRUE(fs::is_symlink(taken));
}

// The registry writer `writer` saves at its save number `n`: a few entries
// with long locations, so that a cut or a mix of two saves shows.
std::vector<PlaylistEntry> registry_of(char writer, int n) {
  std::vector<PlaylistEntry> entries;
  // Eight lines of more than 200 bytes each. The name carries writer, save number and position, so
  // entry 0 of save 17 by A is "A 17 0", and the reader can tell from the start of the file which
  // save it should be.
  for (int i = 0; i < 8; ++i)
    entries.push_back(PlaylistEntry{std::string(1, writer) + " " + std::to_string(n) + " " + std::to_string(i),
                                    "/m/" + std::string(200, writer) + "/" + std::to_string(i) + ".m3u", {}, {}});
  return entries;
}

// Two processes save 500 times each while this one reads: every read is one
// save of one writer, whole.
TEST(RegistrySave, TwoProcessesSavingAtOnceNeverMixOrEmptyTheFile) {
  constexpr int saves = 500;
  SandboxedPlatform fakes;
  // A first save before the writers start, so that the reader finds a whole registry from its very
  // first look.
  save_playlists(registry_of('A', 0), fakes.environment, fakes.data_protection);

  std::vector<pid_t> writers;
  for (const char writer : {'A', 'B'}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child does nothing but save and then leaves through _exit, which skips exit handlers
      // and the destructors of the objects it got from the fork. Returning from here would run the
      // rest of the test a second time.
      for (int n = 0; n < saves; ++n) save_playlists(registry_of(writer, n), fakes.environment, fakes.data_protection);
      ::_exit(0);
    }
    writers.push_back(pid);
  }

  // Every whole save, by its first name ("A 17 0").
  std::map<std::string, std::string, std::less<>> saved;
  for (const char writer : {'A', 'B'})
    for (int n = 0; n < saves; ++n) {
      const auto entries = registry_of(writer, n);
      // Formatted with the same functions a save relies on, so a snapshot can be compared as a
      // whole. std::less<> lets the loop below look names up by string_view without making a
      // string.
      saved[entries[0].name] = format_playlists(entries, fakes.data_protection);
    }

  std::size_t snapshots = 0, bad = 0;
  std::string first_bad;
  // Bounds the wait, so that a writer that hangs fails the test instead of blocking the run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!writers.empty() && std::chrono::steady_clock::now() < deadline) {
    const std::string text = read_file(fakes.registry_file());
    ++snapshots;
    // The first name says which save to compare with. An empty file gives an empty name, which is
    // not in the map, so it counts as bad like a cut one.
    const auto whose = saved.find(std::string_view(text).substr(0, text.find('|')));
    const bool whole = whose != saved.end() && whose->second == text;
    // The counter goes up only for a bad snapshot, because && stops early for a whole one.
    // Comparing its old value with 0 records just the first, cut to 120 bytes.
    if (!whole && bad++ == 0) first_bad = text.substr(0, 120) + "… (" + std::to_string(text.size()) + " bytes)";
    std::erase_if(writers, [](pid_t pid) {
      int status = 0;
      // WNOHANG makes waitpid return 0 while the child still runs, so the loop goes on reading.
      // Once it returns the pid, the child is reaped and leaves the list, and its number must not
      // be signalled again.
      if (::waitpid(pid, &status, WNOHANG) != pid) return false;
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      return true;
    });
  }
  for (const pid_t pid : writers) {  // still ours: not yet waited for
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  ASSERT_TRUE(writers.empty()) << "the writers did not finish in time";
  EXPECT_EQ(bad, 0u) << "of " << snapshots << " snapshots; the first: " << first_bad;
  // Guards against a test that passes without looking: with hardly a snapshot taken while the
  // writers ran, zero bad ones would prove nothing.
  EXPECT_GT(snapshots, 10u);
  const auto last = load_playlists(fakes.environment, fakes.data_protection);
  ASSERT_EQ(last.size(), 8u);
  // Either writer may have saved last, so the first letter is dropped. Both end with save number
  // 499, which leaves " 499 0".
  EXPECT_EQ(last[0].name.substr(1), text::fill(" {} 0", {std::to_string(saves - 1)}));
  EXPECT_EQ(folder_names(fakes.registry_file().parent_path()), std::set<std::string>{"playlists.txt"});
}
#endif

TEST(RegistrySave, AnEmptyRegistryIsAnEmptyFile) {
  SandboxedPlatform fakes;
  save_playlists({}, fakes.environment, fakes.data_protection);
  // Saving no entries still writes the file: it is neither removed nor skipped, so removing the
  // last entry really does clear the old text.
  EXPECT_TRUE(fs::exists(fakes.registry_file()));
  EXPECT_EQ(fs::file_size(fakes.registry_file()), 0u);
}

// Runs operations on an AppState built over a sandbox. The state is declared after the fakes, so
// it is destroyed first, while the platform it was given still exists.
class RegistryOperations : public ::testing::Test {
protected:
  SandboxedPlatform fakes;
  std::unique_ptr<AppState> state;

  // The registry has to be on disk before the state is made, because the constructor reads it. An
  // empty text writes no file at all, which makes start("") a first run rather than an empty
  // registry.
  void start(std::string_view registry) {
    if (!registry.empty()) write_file(fakes.registry_file(), registry);
    state = std::make_unique<AppState>(fakes.platform);
  }
  std::string file() { return read_file(fakes.registry_file()); }
};

TEST_F(RegistryOperations, AddingTheSameLocationUpdatesThatEntry) {
  start("A|/m/a.m3u|http://x.exemplo/a.m3u|" + fake("http://x.exemplo/e.xml") + "\nB|/m/b.m3u||\n");
  // The location decides which entry is meant, not the name: the same path with a new name must
  // change entry 0 instead of adding a third.
  add_or_update_playlist(*state, "A novo", "/m/a.m3u", std::nullopt);
  ASSERT_EQ(state->playlists.size(), 2u);
  EXPECT_EQ(state->playlists[0].name, "A novo");
  EXPECT_FALSE(state->playlists[0].source_url) << "a local add clears the source";
  // Unlike the source, the guide is kept: the add says nothing about it, and the file keeps the
  // protected text in that field.
  EXPECT_EQ(state->playlists[0].epg_url, "http://x.exemplo/e.xml");
  EXPECT_EQ(state->selected_playlist, std::optional<std::size_t>(0));
  EXPECT_EQ(file(), "A novo|/m/a.m3u||" + fake("http://x.exemplo/e.xml") + "\nB|/m/b.m3u||\n");

  add_or_update_playlist(*state, "C", "/m/c.m3u", std::string("http://x.exemplo/c.m3u"));
  ASSERT_EQ(state->playlists.size(), 3u);
  EXPECT_EQ(state->selected_playlist, std::optional<std::size_t>(2));
  EXPECT_EQ(file(), "A novo|/m/a.m3u||" + fake("http://x.exemplo/e.xml") + "\nB|/m/b.m3u||\nC|/m/c.m3u|" +
                        fake("http://x.exemplo/c.m3u") + "|\n");
}

TEST_F(RegistryOperations, StoredNamesCannotBreakTheLine) {
  start("");
  // A bar in a name would shift the fields after it. It is stored as the broken bar ¦, after the
  // spaces at both ends are trimmed.
  add_or_update_playlist(*state, "  Esportes | Filmes  ", "/m/e.m3u", std::nullopt);
  EXPECT_EQ(state->playlists[0].name, "Esportes ¦ Filmes");
  // A line feed would split the entry in two, so it becomes a space. Renaming has to follow the
  // same rules as adding, or a later load would read other fields.
  rename_playlist(*state, state->platform, 0, "Um|Dois\nTrês");
  EXPECT_EQ(state->playlists[0].name, "Um¦Dois Três");
  EXPECT_EQ(file(), "Um¦Dois Três|/m/e.m3u||\n");
  expect_entries(load_playlists(fakes.environment, fakes.data_protection), {{"Um¦Dois Três", "/m/e.m3u", {}, {}}});
}

TEST_F(RegistryOperations, APathThatIsNotUtf8IsStoredWithReplacementCharacters) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file names are UTF-16: every path has a UTF-8 form";
#endif
  start("");
  add_or_update_playlist(*state, "Bytes", fs::path("/m/caf\xe9.m3u"), std::nullopt);
  // The single byte e9 becomes the three bytes ef bf bd, the UTF-8 form of U+FFFD. The line is
  // then valid UTF-8 and loads as an entry, where the raw byte would have made it unreadable.
  EXPECT_EQ(state->playlists[0].location, "/m/caf\xef\xbf\xbd.m3u");
  EXPECT_EQ(load_playlists(fakes.environment, fakes.data_protection).size(), 1u);
}

TEST_F(RegistryOperations, RenameTrimsAndIgnoresBlankNames) {
  start("A|/a||\nB|/b||\n");
  // Selected beforehand, so that the check below shows that a rename does not move the selection.
  state->selected_playlist = 1;
  rename_playlist(*state, state->platform, 1, "  Novo nome \t");
  EXPECT_EQ(state->playlists[1].name, "Novo nome");
  EXPECT_EQ(state->selected_playlist, std::optional<std::size_t>(1));
  const std::string saved = file();
  EXPECT_EQ(saved, "A|/a||\nNovo nome|/b||\n");
  // Blank includes the ideographic space U+3000, so trimming cannot look at ASCII white space
  // alone.
  for (const char* blank : {"", "   ", "\u3000\t"}) {
    rename_playlist(*state, state->platform, 1, blank);
    EXPECT_EQ(state->playlists[1].name, "Novo nome");
  }
  // Index 7 lies outside the two entries and must be ignored; the file compared next is still the
  // one from the first rename.
  rename_playlist(*state, state->platform, 7, "fora");
  EXPECT_EQ(file(), saved);
}

TEST_F(RegistryOperations, RemoveSelectsTheEntryThatTookThePlace) {
  // The selection stays on the index that was removed, where the next entry now stands. Only when
  // the last one goes does it step back: removing 2 of A, B, C selects 1, which is B.
  struct Case {
    std::size_t removed;
    std::vector<std::string> left;
    std::optional<std::size_t> selected;
  } cases[] = {
      {0, {"B", "C"}, 0},
      {1, {"A", "C"}, 1},
      {2, {"A", "B"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    // Each case needs a fresh registry of three entries, so it builds its own sandbox instead of
    // using the one of the fixture.
    SandboxedPlatform sandbox;
    write_file(sandbox.registry_file(), "A|/a||\nB|/b||\nC|/c||\n");
    AppState s(sandbox.platform);
    remove_playlist(s, c.removed);
    ASSERT_EQ(s.playlists.size(), c.left.size());
    for (std::size_t i = 0; i < c.left.size(); ++i) EXPECT_EQ(s.playlists[i].name, c.left[i]);
    EXPECT_EQ(s.selected_playlist, c.selected);
    EXPECT_EQ(load_playlists(sandbox.environment, sandbox.data_protection).size(), 2u);
  }
}

TEST_F(RegistryOperations, RemovingTheOnlyEntryEmptiesTheCatalogAndKeepsItsFile) {
  const fs::path list = fakes.root.path() / "lista.m3u";
  write_file(list, "#EXTM3U\n");
  start("Única|" + list.string() + "||\n");
  // Filled in by hand because the list file has no channels; otherwise the catalog would be empty
  // before the removal and the checks would show nothing.
  state->items.push_back(CatalogItem{"Canal", "Geral", "Geral", "http://127.0.0.1/1", {}, {}, ContentKind::Live});
  state->visible_items = {0};
  state->search_text = "can";
  state->guide_status = "EPG ativo: 1 programas carregados em 1 canais.";

  remove_playlist(*state, 0);
  EXPECT_TRUE(state->playlists.empty());
  EXPECT_FALSE(state->selected_playlist);
  EXPECT_TRUE(state->items.empty());
  EXPECT_TRUE(state->visible_items.empty());
  EXPECT_EQ(state->status_message, "Nenhuma lista configurada.");
  // Removing the last entry clears the catalog but neither what the user typed in the search nor
  // the text about the guide.
  EXPECT_EQ(state->search_text, "can");
  EXPECT_EQ(state->guide_status, "EPG ativo: 1 programas carregados em 1 canais.");
  EXPECT_EQ(file(), "");
  // Removal takes the entry out of the registry only. The playlist belongs to the user and stays
  // on disk.
  EXPECT_TRUE(fs::exists(list));
}

// The reproduction: ten entries, one byte that is not UTF-8 in one of them,
// then an account added. The ten stay, and start-up says one was kept.
TEST_F(RegistryOperations, ALineThatCannotBeReadSurvivesTheNextSave) {
  std::string registry;
  // Only number 4 gets the stray byte, so nine of the ten lines become entries and one is kept as
  // text.
  for (int i = 0; i < 10; ++i)
    registry += "Lista " + std::to_string(i) + (i == 4 ? "\xe9" : "") + "|/m/" + std::to_string(i) + ".m3u||\n";
  start(registry);
  EXPECT_EQ(state->playlists.size(), 9u);
  EXPECT_EQ(state->registry_warning, "⚠ 1 linha(s) do registro não puderam ser lidas e foram preservadas.");

  const std::string source = "http://painel.exemplo.tv/get.php?username=a&password=b";
  add_or_update_playlist(*state, "Conta", "/c/xtream_1.m3u", source);
  // The whole old text, stray byte included, comes first and unchanged, followed by the new entry.
  // Writing only the nine known entries would have lost the tenth for good.
  EXPECT_EQ(file(), registry + "Conta|/c/xtream_1.m3u|" + fake(source) + "|\n");
}

TEST_F(RegistryOperations, KeptLinesStayInPlaceAsEntriesGoAndCome) {
  start("A|/a||\nx\xff\nB|/b||\nnota\nC|/c|||extra\n");
  // Three, although only two lines give no entry: the text after the fourth field of C counts as
  // well.
  EXPECT_EQ(state->registry_warning, "⚠ 3 linha(s) do registro não puderam ser lidas e foram preservadas.");
  // Index 1 is B, since indices count entries and not lines. The kept lines on either side of it
  // stay in order and close up.
  remove_playlist(*state, 1);
  EXPECT_EQ(file(), "A|/a||\nx\xff\nnota\nC|/c|||extra\n");
  remove_playlist(*state, 0);
  EXPECT_EQ(file(), "x\xff\nnota\nC|/c|||extra\n");
  // Text after the fourth field belongs to its entry and follows it through a rename. The removal
  // below shows the other side: it goes when C goes, while the two free lines remain.
  rename_playlist(*state, state->platform, 0, "C2");
  EXPECT_EQ(file(), "x\xff\nnota\nC2|/c|||extra\n");
  remove_playlist(*state, 0);
  EXPECT_EQ(file(), "x\xff\nnota\n");
  add_or_update_playlist(*state, "D", "/d", std::nullopt);
  EXPECT_EQ(file(), "x\xff\nnota\nD|/d||\n");
}

// Start-up writes the registry for a guide address it learned, and for
// nothing else: reading it changes nothing on disk.
TEST(RegistryStartup, WritesOnlyALearnedGuideAddress) {
  const std::string guide = "http://guia.exemplo/e.xml";
  const std::string announced = "http://anunciado.exemplo/epg.xml";
  // The list used in all cases announces a guide. Only the entry without one may take it, and only
  // that case writes the file; the plain URLs of an older file wait for a later save to be
  // protected.
  struct Case {
    const char* name;
    std::string registry;  // "{}" is the playlist's path
    std::optional<std::string> written;  // absent: left as it was
  } cases[] = {
      {"an entry with its guide", "A|{}||" + fake(guide) + "\n", {}},
      {"plain URLs of an older file", "A|{}|http://x.exemplo/l.m3u|" + guide + "\n", {}},
      {"lines that cannot be read", "A\xff|{}||\nsem barra\nB|{}||" + fake(guide) + "|mais\n", {}},
      {"a guide the list announces", "A|{}||\n", "A|{}||" + fake(announced) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SandboxedPlatform fakes;
    const fs::path list = fakes.root.path() / "lista.m3u";
    write_file(list, "#EXTM3U url-tvg=\"" + announced + "\"\n#EXTINF:-1,Canal\nhttp://127.0.0.1/1\n");
    const auto with_list = [&](const std::string& text) {
      std::string out = text;
      // Fills in every "{}", since the case with unreadable lines has two. The search starts over
      // after each replacement and ends because the sandbox path contains no "{}".
      for (std::size_t at; (at = out.find("{}")) != std::string::npos;) out.replace(at, 2, list.string());
      return out;
    };
    write_file(fakes.registry_file(), with_list(c.registry));
    // Set two days back, so that a write during start-up shows in the time even if it put the same
    // bytes back.
    const auto long_ago = fs::last_write_time(fakes.registry_file()) - std::chrono::hours(48);
    fs::last_write_time(fakes.registry_file(), long_ago);

    AppState state(fakes.platform);
    ASSERT_FALSE(state.playlists.empty());
    EXPECT_EQ(read_file(fakes.registry_file()), with_list(c.written.value_or(c.registry)));
    // Both directions are checked: the old time must survive when nothing was to be written, and
    // must be gone when the learned guide was saved.
    EXPECT_EQ(fs::last_write_time(fakes.registry_file()) == long_ago, !c.written);
  }
}

TEST_F(RegistryOperations, GuideUrlIsStoredProtectedAndOutOfRangeIsIgnored) {
  start("A|/a||\n");
  set_playlist_epg_url(*state, state->platform, 0, std::string("http://guia.exemplo/e.xml"));
  EXPECT_EQ(file(), "A|/a||" + fake("http://guia.exemplo/e.xml") + "\n");
  // Index 3 is out of range with one entry, so the address is dropped. The final comparison would
  // show it if it had landed on entry 0 after the clearing or in a line of its own.
  set_playlist_epg_url(*state, state->platform, 3, std::string("http://outro"));
  set_playlist_epg_url(*state, state->platform, 0, std::nullopt);
  EXPECT_EQ(file(), "A|/a||\n");
}

}  // namespace
}  // namespace veld
