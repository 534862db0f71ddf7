/*
 * Maps each stretch filter to a weight function of the distance in source pixels and the radius
 * past which that function is zero; the weight functions compute in double where they use cos, sin
 * or fractions but return float. sfDraft shares the linear kernel.
 */
#include "raster/resample/filter_kernel.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The half-open interval lets a sample exactly halfway between two pixels take only one of them: X
// = 0.5 weighs 1, X = -0.5 weighs 0.
float NearestWeight(float X) { return (X > -0.5f && X <= 0.5f) ? 1.0f : 0.0f; }

float LinearWeight(float X) {
  if (X >= -1.0f && X < 0.0f) return 1.0f + X;
  if (X >= 0.0f && X < 1.0f) return 1.0f - X;
  return 0.0f;
}

float CosineWeight(float X) {
  if (std::fabs(X) >= 1.0f) return 0.0f;
  return float((std::cos(kPi * X) + 1.0) / 2.0);
}

float SplineWeight(float X) {
  const float t = std::fabs(X);
  if (t < 1.0f) {
    const float tt = t * t;
    // The two cubic pieces meet at t = 1 (1/2 - 1 + 2/3 = 1/6, and u = 1 gives 1/6 too); at t = 0
    // the weight is 2/3.
    return float(0.5 * tt * t - tt + 2.0 / 3.0);
  }
  if (t < 2.0f) {
    const float u = 2.0f - t;
    const float uu = u * u;
    return float(double(uu) * u / 6.0);
  }
  return 0.0f;
}

float Sinc(float U) {
  // Guards the 0/0 at the origin, where the limit of sin(pi u)/(pi u) is 1.
  if (U == 0.0f) return 1.0f;
  const float piU = float(kPi * U);
  return float(std::sin(double(piU)) / piU);
}

float LanczosWeight(float X) {
  const float t = std::fabs(X);
  if (t >= 3.0f) return 0.0f;
  return Sinc(t) * Sinc(t / 3.0f);
}

float MitchellWeight(float X) {
  const float t = std::fabs(X);
  const float tt = t * t;
  const float ttt = tt * t;
  // At t = 0 this gives 8/9; both pieces give 1/18 at t = 1, so the kernel is continuous there.
  if (t < 1.0f) return float((7.0 * ttt - 12.0 * tt + 16.0 / 3.0) / 6.0);
  if (t < 2.0f) return float((-7.0 / 3.0 * ttt + 12.0 * tt - 20.0 * t + 32.0 / 3.0) / 6.0);
  return 0.0f;
}

}  // namespace

TFilterKernel FilterKernel(TStretchFilter Filter) {
  switch (Filter) {
    case sfNearest: return {NearestWeight, 1.0f};
    case sfDraft:
    case sfLinear: return {LinearWeight, 1.0f};
    case sfCosine: return {CosineWeight, 1.0f};
    case sfSpline: return {SplineWeight, 2.0f};
    case sfLanczos: return {LanczosWeight, 3.0f};
    case sfMitchell: return {MitchellWeight, 2.0f};
  }
  // Reached only by a value outside the listed cases.
  return {LinearWeight, 1.0f};
}
