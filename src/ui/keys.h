// Key indices of the toolkit's KeysDown array. They are the window shell's
// (GLFW) key codes, so the headless tests press exactly what the program reads.
#pragma once

namespace veld::ui::keys {

inline constexpr int space = 32;
inline constexpr int minus = 45;
inline constexpr int slash = 47;
inline constexpr int equal = 61;
inline constexpr int a = 65;
inline constexpr int c = 67;
inline constexpr int f = 70;
inline constexpr int m = 77;
inline constexpr int n = 78;
inline constexpr int p = 80;
inline constexpr int v = 86;
inline constexpr int x = 88;
inline constexpr int y = 89;
inline constexpr int z = 90;
inline constexpr int escape = 256;
inline constexpr int enter = 257;
inline constexpr int tab = 258;
inline constexpr int backspace = 259;
inline constexpr int insert = 260;
inline constexpr int del = 261;
inline constexpr int right = 262;
inline constexpr int left = 263;
inline constexpr int down = 264;
inline constexpr int up = 265;
inline constexpr int page_up = 266;
inline constexpr int page_down = 267;
inline constexpr int home = 268;
inline constexpr int end = 269;
inline constexpr int f11 = 300;
inline constexpr int kp_divide = 331;
inline constexpr int kp_subtract = 333;
inline constexpr int kp_add = 334;
inline constexpr int kp_enter = 335;
inline constexpr int kp_equal = 336;

}  // namespace veld::ui::keys
