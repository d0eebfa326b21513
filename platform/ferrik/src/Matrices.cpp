/*
 * Multiplies and inverts row-major matrices of any size, with fkMtxPrd and vmM44x41 for products
 * and fkMtxInv for Gauss-Jordan inversion. Both work in a Scratch buffer and copy to the output
 * only at the end, so the output may alias an input and is untouched when inversion fails. Scratch
 * uses its own 32-double array up to that size and a heap vector beyond it.
 */
#include "ferrik/Matrices.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace {

// Scratch space that stays on the stack for the 4 x 4 case.
class Scratch {
 public:
  explicit Scratch(std::size_t size) {
    // 32 doubles hold the 4 x 8 working matrix of a 4 x 4 inversion; a 5 x 5 inversion needs 50
    // and moves to the heap.
    if (size > sizeof local_ / sizeof local_[0]) heap_.resize(size);
    data_ = heap_.empty() ? local_ : heap_.data();
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  double* data() { return data_; }
  double& operator[](std::size_t i) { return data_[i]; }

 private:
  double local_[32];
  std::vector<double> heap_;
  double* data_;
};

}  // namespace

int fkMtxPrd(int n, int m, int p, const double* a, const double* b, double* product) {
  if (n < 1 || m < 1 || p < 1 || a == nullptr || b == nullptr || product == nullptr) return 1;
  const auto rows = static_cast<std::size_t>(n);
  const auto inner = static_cast<std::size_t>(m);
  const auto columns = static_cast<std::size_t>(p);
  Scratch result(rows * columns);
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t j = 0; j < columns; ++j) {
      double sum = 0.0;
      for (std::size_t k = 0; k < inner; ++k) sum += a[i * inner + k] * b[k * columns + j];
      result[i * columns + j] = sum;
    }
  }
  std::copy(result.data(), result.data() + rows * columns, product);
  return 0;
}

int fkMtxInv(int n, const double* matrix, double tol, double* inverse) {
  if (n < 1 || matrix == nullptr || inverse == nullptr) return 1;
  const auto size = static_cast<std::size_t>(n);
  // Gauss-Jordan elimination with partial pivoting on [matrix | identity].
  Scratch work(size * size * 2);
  const std::size_t width = size * 2;
  for (std::size_t i = 0; i < size; ++i) {
    for (std::size_t j = 0; j < size; ++j) {
      const double value = matrix[i * size + j];
      if (!std::isfinite(value)) return 2;
      work[i * width + j] = value;
      work[i * width + size + j] = i == j ? 1.0 : 0.0;
    }
  }
  for (std::size_t column = 0; column < size; ++column) {
    std::size_t pivot_row = column;
    for (std::size_t r = column + 1; r < size; ++r) {
      // The row with the largest magnitude in this column wins, which also moves a zero diagonal
      // entry out of the way.
      if (std::fabs(work[r * width + column]) > std::fabs(work[pivot_row * width + column])) pivot_row = r;
    }
    const double pivot = work[pivot_row * width + column];
    // Written as !(>= tol) so a NaN pivot fails; the zero test still fails a zero pivot when tol
    // is zero or negative.
    if (!(std::fabs(pivot) >= tol) || pivot == 0.0) return 2;
    if (pivot_row != column) {
      for (std::size_t j = 0; j < width; ++j) std::swap(work[pivot_row * width + j], work[column * width + j]);
    }
    for (std::size_t j = 0; j < width; ++j) work[column * width + j] /= pivot;
    // Every other row is cleared in this column, so once all columns are done the left half is the
    // identity and the right half the inverse.
    for (std::size_t r = 0; r < size; ++r) {
      if (r == column) continue;
      const double factor = work[r * width + column];
      if (factor == 0.0) continue;
      for (std::size_t j = 0; j < width; ++j) work[r * width + j] -= factor * work[column * width + j];
    }
  }
  for (std::size_t i = 0; i < size; ++i) {
    for (std::size_t j = 0; j < size; ++j) inverse[i * size + j] = work[i * width + size + j];
  }
  return 0;
}

int vmM44x41(const double matrix[16], const double vector[4], double product[4]) {
  return fkMtxPrd(4, 4, 1, matrix, vector, product);
}
