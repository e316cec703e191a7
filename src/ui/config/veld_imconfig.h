// Dear ImGui build configuration shared by every file that includes imgui.h.
// 32-bit characters are needed for the emoji beyond U+FFFF in our labels; the
// test-engine hooks let the headless UI tests see every item of every frame.
#pragma once

#define IMGUI_USE_WCHAR32
#define IMGUI_ENABLE_FREETYPE
#define IMGUI_ENABLE_TEST_ENGINE
#define IMGUI_DISABLE_OBSOLETE_FUNCTIONS
