// Small value types shared by the engine and the game: vectors, rotations, colours.
#pragma once

#include <algorithm>
#include <cmath>

struct Vec2 {
  float x = 0, y = 0;

  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr bool operator==(const Vec2&) const = default;
  float Length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
  float x = 0, y = 0, z = 0;

  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  constexpr Vec3(Vec2 v) : x(v.x), y(v.y), z(0) {}  // NOLINT: a 2D point is a 3D point at z 0

  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator*(Vec3 o) const { return {x * o.x, y * o.y, z * o.z}; }
  constexpr bool operator==(const Vec3&) const = default;
  constexpr Vec2 XY() const { return {x, y}; }
  float Length() const { return std::sqrt(x * x + y * y + z * z); }
};

// Rotation as a unit quaternion; 2D games only turn about z, but the Parts write all four parts.
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;

  constexpr Quat() = default;
  constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static constexpr Quat Identity() { return {}; }
  // Rotation by `degrees` about the view axis (z).
  static Quat FromZ(float degrees) {
    const float h = degrees * 3.14159265358979f / 360.0f;
    return {0, 0, Sin(h), Cos(h)};
  }
  // Rotation by `degrees` about the vertical axis (y), used to mirror effects.
  static Quat FromY(float degrees) {
    const float h = degrees * 3.14159265358979f / 360.0f;
    return {0, Sin(h), 0, Cos(h)};
  }
  constexpr Quat operator*(Quat o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
  }
  constexpr bool operator==(const Quat&) const = default;
  // Angle about z in degrees, for 2D drawing and physics.
  float ZDegrees() const {
    return 2.0f * static_cast<float>(std::atan2(double{z}, double{w})) * 180.0f / 3.14159265358979f;
  }

  // The float functions of glibc and of the browser build's libc (musl) differ in the last bit
  // for some angles, so a replay parted between the two builds; the double ones, rounded once to
  // float, agree (and are the better rounded).
  static float Sin(float a) { return static_cast<float>(std::sin(double{a})); }
  static float Cos(float a) { return static_cast<float>(std::cos(double{a})); }
  // Whether the rotation mirrors the x axis (a half turn about y).
  bool FlipsX() const { return std::abs(y) > 0.7071f; }
  Vec3 Rotate(Vec3 v) const {
    // v' = q v q*, written out.
    const Vec3 u{x, y, z};
    const float s = w;
    const auto cross = [](Vec3 a, Vec3 b) {
      return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    const float dotUV = u.x * v.x + u.y * v.y + u.z * v.z;
    const float dotUU = u.x * u.x + u.y * u.y + u.z * u.z;
    return u * (2.0f * dotUV) + v * (s * s - dotUU) + cross(u, v) * (2.0f * s);
  }
  Quat Conjugate() const { return {-x, -y, -z, w}; }
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
  constexpr bool operator==(const Color&) const = default;

  static constexpr Color White() { return {1, 1, 1, 1}; }
  // The yellow the menus use for picks and highlights.
  static constexpr Color Yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
};

inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
