#pragma once

// The data a dragged layout section carries, and how a section drag is run.

#include <QString>
#include <Qt>
#include <functional>
#include <optional>

#include "presentation/models/layout_models.h"

class QDrag;
class QMimeData;

namespace kv {

// The private MIME type of a dragged section; its data is the section's index as text.
inline constexpr const char* kSectionMimeType = "application/x-kovira-layout-section";

QMimeData* createSectionMimeData(SectionType section);
// The section carried by `data`, or none when it carries no (valid) section.
std::optional<SectionType> sectionFromMimeData(const QMimeData* data);

// Runs a prepared drag and gives its result; by default QDrag::exec with the move action.
using SectionDragExecutor = std::function<Qt::DropAction(QDrag& drag)>;
// nullptr restores the default. Tests install one that delivers the drag events themselves.
void setSectionDragExecutor(SectionDragExecutor executor);
Qt::DropAction executeSectionDrag(QDrag& drag);

}  // namespace kv
