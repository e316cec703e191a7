/*
 * Puts a finished Dear ImGui frame on the window while repainting only what changed since the
 * previous frame, and tells the caller whether a buffer swap is still due. Where the window can
 * present regions, the changed rectangle is drawn and presented directly. Otherwise the picture is
 * kept in a texture, patched there and copied whole to the back buffer; if that target can't be
 * had, each frame is redrawn in full. The OpenGL context must be current from construction through
 * destruction.
 */
#include "app/retained_canvas.h"

#include "platform/native_parent.h"

#include <GLFW/glfw3.h>
#include <imgui_impl_opengl3.h>

#include <cmath>

namespace veld {
namespace {

// Framebuffer objects came with OpenGL 3.0; the system's headers may declare
// only OpenGL 1.1, so the entry points are looked up at run time.
constexpr GLenum framebuffer_target = 0x8D40;       // GL_FRAMEBUFFER
constexpr GLenum read_framebuffer_target = 0x8CA8;  // GL_READ_FRAMEBUFFER
constexpr GLenum draw_framebuffer_target = 0x8CA9;  // GL_DRAW_FRAMEBUFFER
constexpr GLenum colour_attachment0 = 0x8CE0;       // GL_COLOR_ATTACHMENT0
constexpr GLenum framebuffer_complete = 0x8CD5;     // GL_FRAMEBUFFER_COMPLETE
constexpr GLint rgba8 = 0x8058;                     // GL_RGBA8

struct FramebufferCalls {
  void(APIENTRY* gen)(GLsizei, GLuint*) = nullptr;
  void(APIENTRY* remove)(GLsizei, const GLuint*) = nullptr;
  void(APIENTRY* bind)(GLenum, GLuint) = nullptr;
  void(APIENTRY* attach)(GLenum, GLenum, GLenum, GLuint, GLint) = nullptr;
  GLenum(APIENTRY* status)(GLenum) = nullptr;
  void(APIENTRY* blit)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum) = nullptr;

  // Needs a current context, because glfwGetProcAddress resolves against it. One missing entry
  // point makes the whole set unusable.
  bool load() {
    gen = reinterpret_cast<decltype(gen)>(glfwGetProcAddress("glGenFramebuffers"));
    remove = reinterpret_cast<decltype(remove)>(glfwGetProcAddress("glDeleteFramebuffers"));
    bind = reinterpret_cast<decltype(bind)>(glfwGetProcAddress("glBindFramebuffer"));
    attach = reinterpret_cast<decltype(attach)>(glfwGetProcAddress("glFramebufferTexture2D"));
    status = reinterpret_cast<decltype(status)>(glfwGetProcAddress("glCheckFramebufferStatus"));
    blit = reinterpret_cast<decltype(blit)>(glfwGetProcAddress("glBlitFramebuffer"));
    return gen && remove && bind && attach && status && blit;
  }
};

// Filled by the constructor only when regions can't be presented, so these pointers may still be
// null on the regions path.
FramebufferCalls gl;

void clear_colour() {
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace

// The initialiser of available_ reads regions_, so regions_ has to be declared before it in the
// class.
RetainedCanvas::RetainedCanvas(GLFWwindow* window)
    : window_(window), regions_(platform::can_present_regions(window)), available_(!regions_ && gl.load()) {}

RetainedCanvas::~RetainedCanvas() { release_target(); }

// Safe to repeat, since the names are zeroed. A nonzero framebuffer_ also implies that gl was
// loaded, which guards the call through gl.remove.
void RetainedCanvas::release_target() {
  if (framebuffer_ != 0) gl.remove(1, &framebuffer_);
  if (texture_ != 0) glDeleteTextures(1, &texture_);
  framebuffer_ = texture_ = 0;
  width_ = height_ = 0;
}

bool RetainedCanvas::ensure_target(int width, int height) {
  if (framebuffer_ != 0 && width == width_ && height == height_) return true;
  release_target();
  // The new texture starts with undefined contents, so a partial repaint based on the old frame
  // would leave garbage around the changed area.
  damage_.forget();
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, rgba8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  gl.gen(1, &framebuffer_);
  gl.bind(framebuffer_target, framebuffer_);
  gl.attach(framebuffer_target, colour_attachment0, GL_TEXTURE_2D, texture_, 0);
  const bool complete = gl.status(framebuffer_target) == framebuffer_complete;
  // Unbound before the check, so that after a failure the fallback draws to the window and not
  // into the incomplete target.
  gl.bind(framebuffer_target, 0);
  if (!complete) {
    release_target();
    // Not retried: later frames go straight to the full redraw.
    available_ = false;
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

namespace {

struct PixelRect {
  int x, y, width, height;  // origin at the bottom left
};

// Rounds outwards so partly covered pixels are included, then flips y for OpenGL. With scale 1.5,
// DisplayPos 0 and framebuffer height 300, y from 10 to 21 becomes 15 to 32, giving y = 268 and
// height 17.
PixelRect pixels_of(const ImDrawData& frame, const ui::DamageRect& area, int framebuffer_height) {
  const ImVec2 scale = frame.FramebufferScale;
  const int x0 = static_cast<int>(std::floor((area.x0 - frame.DisplayPos.x) * scale.x));
  const int x1 = static_cast<int>(std::ceil((area.x1 - frame.DisplayPos.x) * scale.x));
  const int y0 = static_cast<int>(std::floor((area.y0 - frame.DisplayPos.y) * scale.y));
  const int y1 = static_cast<int>(std::ceil((area.y1 - frame.DisplayPos.y) * scale.y));
  return {x0, framebuffer_height - y1, x1 - x0, y1 - y0};
}

// Renders the frame into the bound framebuffer: whole, or only inside `area`
// over what is already there.
void render(ImDrawData& frame, const ui::DamageTracker::Damage& damage, int framebuffer_height) {
  if (damage.everything) {
    glDisable(GL_SCISSOR_TEST);
    clear_colour();
  } else {
    // The backend sets its own scissor for each draw command, so the glScissor below bounds only
    // the clear; the commands must be narrowed in the frame itself.
    ui::clip_frame_to(frame, *damage.area);
    const PixelRect r = pixels_of(frame, *damage.area, framebuffer_height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.x, r.y, r.width, r.height);
    clear_colour();
  }
  ImGui_ImplOpenGL3_RenderDrawData(&frame);
  // A scissor left on would also crop the later blit to the window.
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace

RetainedCanvas::Shown RetainedCanvas::draw(ImDrawData& frame, int framebuffer_width, int framebuffer_height) {
  // Returns before the damage comparison, so a frame that can't be shown isn't recorded as drawn.
  if (framebuffer_width <= 0 || framebuffer_height <= 0) return Shown::nothing;
  glViewport(0, 0, framebuffer_width, framebuffer_height);

  if (regions_) {
    const ui::DamageTracker::Damage damage = damage_.compare(frame);
    if (!damage.everything && !damage.area) return Shown::nothing;
    const PixelRect r = damage.everything ? PixelRect{0, 0, framebuffer_width, framebuffer_height}
                                          : pixels_of(frame, *damage.area, framebuffer_height);
    render(frame, damage, framebuffer_height);
    platform::present_region(window_, r.x, r.y, r.width, r.height);
    return Shown::done;
  }

  if (!available_ || !ensure_target(framebuffer_width, framebuffer_height)) {
    clear_colour();
    ImGui_ImplOpenGL3_RenderDrawData(&frame);
    return Shown::swap;
  }

  // Must follow ensure_target, which may have made the tracker forget the previous frame.
  const ui::DamageTracker::Damage damage = damage_.compare(frame);
  if (!damage.everything && !damage.area) return Shown::nothing;
  gl.bind(framebuffer_target, framebuffer_);
  render(frame, damage, framebuffer_height);
  // The whole picture to the back buffer, whose contents after a swap are
  // not defined.
  gl.bind(read_framebuffer_target, framebuffer_);
  gl.bind(draw_framebuffer_target, 0);
  gl.blit(0, 0, framebuffer_width, framebuffer_height, 0, 0, framebuffer_width, framebuffer_height,
          GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl.bind(framebuffer_target, 0);
  return Shown::swap;
}

}  // namespace veld
