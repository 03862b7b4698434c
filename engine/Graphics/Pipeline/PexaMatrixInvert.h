// Inverse of a 4x4 matrix by Gauss-Jordan elimination with partial pivoting, used by the
// software pipeline to turn normals. Returns false and leaves out untouched when a pivot is
// exactly 0; otherwise writes the inverse with the general kind and returns true. out may not
// be m.
#pragma once

#include "engine/Graphics/Core/PexaMatrix.h"

bool PexaInvertMatrix(const PexaMatrix& m, PexaMatrix& out);
