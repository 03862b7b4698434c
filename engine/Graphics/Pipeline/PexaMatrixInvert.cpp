#include "engine/Graphics/Pipeline/PexaMatrixInvert.h"

#include <cmath>
#include <utility>

bool PexaInvertMatrix(const PexaMatrix& m, PexaMatrix& out)
{
    // Row i of the working matrix is column i of m as stored, with unit row i on its right.
    float a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m.m[j * 4 + i];
            a[i][4 + j] = (i == j) ? 1.0f : 0.0f;
        }

    for (int k = 0; k < 4; ++k) {
        // The largest entry of column k among the unused rows climbs to row k.
        for (int r = 3; r > k; --r)
            if (std::fabs(a[r][k]) > std::fabs(a[r - 1][k]))
                for (int c = 0; c < 8; ++c)
                    std::swap(a[r][c], a[r - 1][c]);
        if (a[k][k] == 0.0f)
            return false;
        for (int r = k + 1; r < 4; ++r) {
            const float f = a[r][k] / a[k][k];
            for (int c = k; c < 8; ++c)
                if (a[k][c] != 0.0f)
                    a[r][c] -= f * a[k][c];
        }
    }
    for (int k = 3; k >= 0; --k) {
        const float s = 1.0f / a[k][k];
        for (int c = 0; c < 8; ++c)
            a[k][c] *= s;
        for (int r = 0; r < k; ++r) {
            const float f = a[r][k];
            if (f == 0.0f)
                continue;
            for (int c = 0; c < 8; ++c)
                a[r][c] -= f * a[k][c];
        }
    }
    // The right half is the inverse of the transposed matrix: store it transposed back.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[j * 4 + i] = a[i][4 + j];
    out.kind = kPexaMatrixGeneral;
    return true;
}
