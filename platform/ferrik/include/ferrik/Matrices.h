#pragma once
// Matrices stored row by row. A 4 x 4 transformation keeps the x, y and z
// axes in columns 0 to 2 and the translation in column 3, last row 0 0 0 1,
// and maps the column (x, y, z, 1). See Ferrik.h for results and arguments.

// product (n x p) = a (n x m) times b (m x p). (4, 4, 4) composes two
// transformations, (4, 4, 1) maps one homogeneous point.
int fkMtxPrd(int n, int m, int p, const double* a, const double* b, double* product);

// Inverse of an n x n matrix. 2 when the matrix is singular: no pivot of
// magnitude tol or more is left in some column (an absolute test; 1e-12 for
// transformations of model coordinates), or an entry is not finite.
int fkMtxInv(int n, const double* matrix, double tol, double* inverse);

// product (4) = matrix (4 x 4) times vector (4).
int vmM44x41(const double matrix[16], const double vector[4], double product[4]);
