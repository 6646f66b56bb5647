#pragma once

#include <QQuickItem>
#include <QString>

namespace zelvo::test {

// Finds an item by objectName in the visual tree (items parented by
// setParentItem are not QObject children, so findChild misses them).
inline QQuickItem* findItem(QQuickItem* root, const QString& objectName) {
  if (!root) return nullptr;
  if (root->objectName() == objectName) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = findItem(child, objectName)) return found;
  }
  return nullptr;
}

}  // namespace zelvo::test
