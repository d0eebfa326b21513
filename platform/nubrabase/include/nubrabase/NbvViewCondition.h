#pragma once

namespace nbbase {

// Display settings a project keeps for its views (NbvDrawMethodManager::SetCondition).
struct NbvViewCondition {
  float pointSize = 1.0f;
  int colorMode = 0;  // 0 original, 1 intensity, 2 height
  double minDrawPixelReciprocal = 1.0;
  int drawWay = 2;
  bool showRefModel = true;
};

}  // namespace nbbase
