#pragma once

#include <functional>

namespace qlx {

class TCanvas;

void CircuitLoader();
void CircuitTick();
void CircuitReset();

// The grid of element letters, border included: columns 0..21, rows 0..16.
// The drawn cells are columns 1..20 and rows 1..15; "Z" marks the border.
constexpr int CircuitGridColumns = 22;
constexpr int CircuitGridRows = 17;
char CircuitGridAt(int column, int row);

// The letter that the neighbours' rules see for element code 0..18.
char CircuitLetter(int code);

// A random integer in 0..n-1; the scene draws every number through one.
using CircuitDraw = std::function<int(int n)>;

// The element code for a cell whose neighbours above, to the left and
// below-left hold these letters. Only some rules draw random numbers, and
// they draw them in a fixed order, so one sequence always gives one choice.
int CircuitChoose(char above, char left, char belowLeft, const CircuitDraw& draw);

// Paints element code on a cell of width x height pixels: the background
// brush over the whole cell, then the element with the pen.
void CircuitDrawElement(TCanvas& cell, int code, int width, int height);

}  // namespace qlx
