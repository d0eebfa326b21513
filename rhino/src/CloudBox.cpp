/*
 * Turns a box collapsed on all three axes into a kPointBoxSide cube about its centre.
 */
#include "CloudBox.h"

void GiveBoxASize(double box[6]) {
  if (box[0] != box[3] || box[1] != box[4] || box[2] != box[5]) return;
  for (int i = 0; i < 3; ++i) {
    const double centre = box[i];
    box[i] = centre - kPointBoxSide / 2;
    box[i + 3] = centre + kPointBoxSide / 2;
  }
}
