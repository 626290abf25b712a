/*
 * Packs a section into drag data as decimal text, reads it back with checks, and runs the drag
 * through a replaceable executor.
 */
#include "presentation/widgets/layout/section_drag.h"

#include <QDrag>
#include <QMimeData>

namespace kv {

namespace {

SectionDragExecutor& executorSlot() {
  static SectionDragExecutor executor;
  return executor;
}

}  // namespace

QMimeData* createSectionMimeData(SectionType section) {
  auto* data = new QMimeData;
  data->setData(kSectionMimeType, QByteArray::number(static_cast<int>(section)));
  return data;
}

std::optional<SectionType> sectionFromMimeData(const QMimeData* data) {
  if (!data || !data->hasFormat(kSectionMimeType)) return std::nullopt;
  bool ok = false;
  const int value = data->data(kSectionMimeType).toInt(&ok);
  // The cast below is sound only inside this range. The two enumerators must stay the first and
  // last of SectionType, otherwise sections outside them would be refused on drop.
  if (!ok || value < static_cast<int>(SectionType::ospProfileSettings) ||
      value > static_cast<int>(SectionType::developerTool))
    return std::nullopt;
  return static_cast<SectionType>(value);
}

void setSectionDragExecutor(SectionDragExecutor executor) { executorSlot() = std::move(executor); }

Qt::DropAction executeSectionDrag(QDrag& drag) {
  if (executorSlot()) return executorSlot()(drag);
  return drag.exec(Qt::MoveAction);
}

}  // namespace kv
