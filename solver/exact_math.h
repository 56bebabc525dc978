// The maths-library functions of the solver, in one place, so that every build computes the same
// bits. sqrt and the four arithmetic operations are exactly rounded by IEEE 754 on every target;
// sin, cos, exp and log are not: each C library rounds them its own way, and the browser build's
// library (musl) differs from the desktop's (glibc) by one ulp on a few per cent of the filter's
// arguments, enough to move h by 1e-9 after a few hundred commands.
//
// On the desktop these are the C library's functions themselves, so its numbers stay what they
// always were. In the browser build sin and cos return the desktop's values for every argument the
// solver's tables and starting shapes use: the desktop computed them once (web/make_math_table.cpp)
// and the ones where the two libraries disagree are built in (solver/exact_math_corrections.inc).
// Every solver call of sin, cos, exp or log goes through here; nothing else in solver/ calls
// <cmath>'s transcendental functions.
#pragma once

namespace qf {

// sin x, cos x: the desktop C library's value, bit for bit, in both builds for the arguments the
// solver uses (any other argument: the build's own library value).
double exact_sin(double x);
double exact_cos(double x);

// e^x and ln x: the desktop C library's value. Both libraries compute these by one table-driven
// algorithm, and the desktop's build of it takes fused multiply-adds where the processor has them
// (glibc's FMA variant), which round once where the browser's library rounds twice: on 0.07 % of
// the arguments the two differ by an ulp. The arguments are run-time values (the area-keeping
// clocks), which no table can hold, so the browser build computes the same algorithm with the same
// fused steps, on its library's own tables. (On a processor without FMA the desktop's library
// takes its other variant, which is the browser library's own.)
double exact_exp(double x);
double exact_log(double x);

// Which function a recorded call was.
enum class exact_function { sin, cos };

// Called with every sin and cos argument and the value returned, while set (null at program start:
// nothing is recorded). Only the table maker sets it, to learn the arguments the solver uses.
extern void (*exact_math_recorder)(exact_function function, double x, double value);

}  // namespace qf
