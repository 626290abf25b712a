/*
 * Shows a camera's texts in a vertical layout: two labels that stay for the widget's life, and
 * below them a block of rows that is thrown away and built anew. setSlot and setStacked each store
 * their input and then call rebuildRows, which reads both stored values. The two label lists point
 * into the current block and serve the text getters.
 */
#include "features/simulation/presentation/widgets/camera_info_section.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/utils/shown_camera_name.h"
#include "features/simulation/presentation/utils/slot_information.h"
#include "presentation/theme/theme_colors.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/common/theme_binding.h"

namespace kv::simulation_grid {

namespace {

constexpr int kRowGap = 4;

TextStyle rowStyle() { return TextStyle{13, 400, argb(colors::kItemText)}; }

}  // namespace

CameraInfoSection::CameraInfoSection(bool stacked, QWidget* parent) : QWidget(parent), stacked_(stacked) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  layout->setSpacing(0);
  name_ = new ElidedLabel({}, AppTheme::headerStyle(), this);
  configuration_ = new ElidedLabel({}, TextStyle{16, 600, argb(colors::kItemText)}, this);
  layout->addWidget(name_);
  layout->addSpacing(4);
  layout->addWidget(configuration_);
  bindTheme(this, [this](const ThemeColors& theme) {
    name_->setTextStyle(AppTheme::headerStyle().withColor(theme.hoverColor));
  });
  // Comes after the layout is set, because rebuildRows adds the first block of rows to it.
  setStacked(stacked);
}

void CameraInfoSection::setStacked(bool stacked) {
  // The constructor has already stored the flag, so comparing it alone would skip the first build;
  // a null rows_ marks that case.
  const bool first = rows_ == nullptr;
  if (!first && stacked == stacked_) return;
  stacked_ = stacked;
  setMinimumWidth(kMinWidth);
  setMinimumHeight(stacked_ ? kMinStackedHeight : 0);
  rebuildRows();
}

void CameraInfoSection::setSlot(const SimulationSlot& slot) {
  if (slot_ == slot) return;
  slot_ = slot;
  // A slot without a camera is remembered, but the labels and rows are left untouched here.
  if (!slot.camera) return;
  name_->setText(shownCameraName(SlotInformation::cameraName(*slot.camera)));
  configuration_->setText(QString::fromStdString(SlotInformation::configurationLine(slot.config)));
  rebuildRows();
}

void CameraInfoSection::rebuildRows() {
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  if (rows_) {
    layout->removeWidget(rows_);
    delete rows_;
  }
  // The labels died with the old block, so the lists are emptied before a getter could follow
  // dangling pointers.
  left_.clear();
  right_.clear();
  rows_ = new QWidget(this);
  std::vector<SlotInformationRow> rows;
  if (slot_ && slot_->camera) rows = SlotInformation::rows(*slot_->camera, slot_->config);

  auto column = [this](QWidget* parent, std::vector<ElidedLabel*>& labels, const std::vector<SlotInformationRow>& texts,
                       int from, int to) {
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(kRowGap);
    // The stretch above pushes the single column to the bottom; when stacked it goes below
    // instead, so columns of unequal length, such as 2 and 1 rows, align at the top.
    if (!stacked_) v->addStretch(1);
    for (int i = from; i < to; ++i) {
      auto* label = new ElidedLabel(QString::fromStdString(texts[static_cast<size_t>(i)].text()), rowStyle(), box);
      v->addWidget(label);
      labels.push_back(label);
    }
    v->addSpacing(kRowGap);
    if (stacked_) v->addStretch(1);
    return box;
  };
  const int count = static_cast<int>(rows.size());
  if (stacked_) {
    auto* h = new QHBoxLayout(rows_);
    h->setContentsMargins(0, 4, 0, 0);
    h->setSpacing(kColumnGap);
    const auto [leftCount, rightCount] = SlotInformation::columnSplit(count);
    h->addWidget(column(rows_, left_, rows, 0, leftCount), 1);
    h->addWidget(column(rows_, right_, rows, leftCount, leftCount + rightCount), 1);
  } else {
    auto* v = new QVBoxLayout(rows_);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(column(rows_, left_, rows, 0, count));
  }
  layout->addWidget(rows_, 1);
  // A child created after its parent became visible starts hidden, so the new block is shown
  // explicitly.
  rows_->show();
}

QStringList CameraInfoSection::textsOf(const std::vector<ElidedLabel*>& labels) {
  QStringList texts;
  for (auto* label : labels) texts << label->text();
  return texts;
}

QString CameraInfoSection::nameText() const { return name_->text(); }
QString CameraInfoSection::configurationText() const { return configuration_->text(); }
QStringList CameraInfoSection::leftColumnTexts() const { return textsOf(left_); }
QStringList CameraInfoSection::rightColumnTexts() const { return textsOf(right_); }

void CameraInfoSection::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
}

}  // namespace kv::simulation_grid
