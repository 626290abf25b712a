/*
 * Shows the main camera's resolution, format and frame rate in three dropdowns, with an error box
 * below them. refresh() reads the camera value, works out the current selection and gives each
 * dropdown a complete new configuration. A user's choice goes to the format selector, which turns
 * it into an index; applyIndex() passes that to the camera access and refreshes again. The three
 * current values are shared between these steps, as each change handler combines the newly chosen
 * value with the other two.
 */
#include "presentation/widgets/content/streaming_format_content.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/platform/async.h"
#include "core/widgets/svg_helper.h"
#include "presentation/theme/theme_colors.h"
#include "presentation/widgets/common/text_views.h"

namespace kv {

namespace {

QLabel* contentLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  applyTextStyle(label, AppTheme::contentStyle());
  return label;
}

}  // namespace

// The dropdowns are created with a width only; the refresh() at the end gives them their items and
// handlers.
StreamingFormatContent::StreamingFormatContent(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(20);

  auto* first = new QHBoxLayout;
  first->setContentsMargins(0, 0, 0, 0);
  first->setSpacing(0);
  first->addWidget(contentLabel("Resolution:", this));
  first->addSpacing(48);
  ThemedDropdown<std::string>::Config resolutionConfig;
  resolutionConfig.width = 185;
  resolution_ = new ThemedDropdown<std::string>(resolutionConfig, this);
  first->addWidget(resolution_);
  first->addStretch(1);
  column->addLayout(first);

  auto* second = new QHBoxLayout;
  second->setContentsMargins(0, 0, 0, 0);
  second->setSpacing(0);
  second->addWidget(contentLabel("Format:", this));
  second->addSpacing(12);
  ThemedDropdown<std::string>::Config formatConfig;
  formatConfig.width = 150;
  format_ = new ThemedDropdown<std::string>(formatConfig, this);
  second->addWidget(format_);
  second->addSpacing(12);
  second->addWidget(contentLabel("Frame Rate:", this));
  second->addSpacing(12);
  ThemedDropdown<int>::Config rateConfig;
  rateConfig.width = 105;
  frameRate_ = new ThemedDropdown<int>(rateConfig, this);
  second->addWidget(frameRate_);
  second->addStretch(1);
  column->addLayout(second);

  errorBox_ = new QFrame(this);
  // The name limits the style rule to this frame. A rule without it would also reach the label
  // inside, since QLabel is itself a QFrame.
  errorBox_->setObjectName("streamingFormatError");
  errorBox_->setStyleSheet(
      "#streamingFormatError { background-color: rgba(244, 67, 54, 50); border: 1px solid rgba(244, 67, 54, 100);"
      " border-radius: 4px; }");
  auto* errorRow = new QHBoxLayout(errorBox_);
  errorRow->setContentsMargins(8, 8, 8, 8);
  errorRow->setSpacing(8);
  auto* icon = SvgHelper::loadSvg("error_outline", argb(colors::kErrorRed), 16, 16)->createWidget(errorBox_);
  icon->setFixedSize(16, 16);
  errorRow->addWidget(icon, 0, Qt::AlignTop);
  errorLabel_ = new QLabel(errorBox_);
  errorLabel_->setWordWrap(true);
  errorLabel_->setFont(interFont(12, 400));
  errorLabel_->setStyleSheet("color: rgb(244, 67, 54); background: transparent; border: none;");
  errorRow->addWidget(errorLabel_, 1);
  errorBox_->hide();
  column->addWidget(errorBox_);

  // The listener is optional; without one the panel updates only after a choice made in it.
  access_ = ProviderContainer::root().read(mainCameraAccessProvider);
  if (access_.listen) {
    QPointer<StreamingFormatContent> self(this);
    subscription_ = access_.listen([self]() {
      if (self) self->refresh();
    });
  }
  refresh();
}

// Releases the listener before the base class destroys the dropdowns that refresh() writes to.
StreamingFormatContent::~StreamingFormatContent() { subscription_.reset(); }

QString StreamingFormatContent::errorText() const { return errorLabel_->text(); }

void StreamingFormatContent::refresh() {
  // A missing reader counts as loaded data without a camera, which leaves the three dropdowns
  // empty and disabled.
  value_ = access_.read ? access_.read() : MainCameraValue::data(std::nullopt);
  const bool loading = value_.isLoading();
  std::optional<CameraEntity> camera;
  // The inner value is itself optional, so camera can still be empty after this assignment.
  if (value_.hasData() && value_.valueOrNull()) camera = *value_.valueOrNull();

  // One selector per format list; none without a camera or list.
  if (!camera || !camera->hasFormatList()) {
    // With no selector the change handlers return early, so a late choice has no effect.
    selector_.reset();
  } else if (!selector_ || selector_->formats() != camera->formatList()) {
    // Built again only when the list differs; a notification about another change keeps the
    // existing selector.
    selector_ = std::make_unique<CameraFormatSelector>(camera->formatList());
  }

  // Cleared first, so that a camera without a selected format leaves no values from the one
  // before.
  currentFormat_.reset();
  currentResolution_.reset();
  currentFrameRate_.reset();
  if (camera && camera->hasFormatList()) {
    if (auto selected = camera->selectedFormat()) {
      // The key comes from the selector's class, as the format items do, so that the current value
      // can be matched with one of them.
      currentFormat_ = CameraFormatSelector::formatKey(*selected);
      currentResolution_ = selected->resolutionString();
      currentFrameRate_ = selected->framerate();
    }
  }

  // Each handler below is stored in a dropdown and captures this guarded pointer, so a call after
  // the panel is gone does nothing.
  QPointer<StreamingFormatContent> self(this);

  // Resolution.
  std::vector<DropdownMenuItem<std::string>> resolutions;
  // Resolutions depend on the format, so none are listed until a format is selected.
  if (selector_ && currentFormat_) {
    for (const auto& key : selector_->getResolutionsForFormat(*currentFormat_))
      resolutions.push_back(DropdownMenuItem<std::string>::text(key, QString::fromStdString(key)));
  }
  // Worked out before the items are moved into the configuration, because the vector's content
  // cannot be relied on after the move.
  const bool resolutionOffered = !resolutions.empty() && currentFormat_.has_value();
  ThemedDropdown<std::string>::Config resolution;
  resolution.value = currentResolution_;
  resolution.items = std::move(resolutions);
  if (resolutionOffered)
    resolution.onChanged = [self](const std::string& key) {
      if (self) self->onResolutionChanged(key);
    };
  resolution.hint = resolutionOffered ? QString("Select Resolution") : QString();
  resolution.isDisabled = !resolutionOffered;
  // The configuration replaces the earlier one as a whole, so the width from the constructor has
  // to be given again.
  resolution.width = 185;
  resolution_->setConfig(std::move(resolution));

  // Format.
  std::vector<DropdownMenuItem<std::string>> formats;
  if (selector_) {
    for (const auto& key : selector_->availableFormats())
      formats.push_back(DropdownMenuItem<std::string>::text(key, QString::fromStdString(key)));
  }
  // Loading and an empty list are treated differently: while loading with a known list the
  // dropdown is marked as loading and has no handler, but is not disabled; an empty list disables
  // it.
  const bool formatOffered = !formats.empty() && !loading;
  ThemedDropdown<std::string>::Config format;
  format.value = currentFormat_;
  format.isDisabled = formats.empty();
  format.items = std::move(formats);
  if (formatOffered)
    format.onChanged = [self](const std::string& key) {
      if (self) self->onFormatChanged(key);
    };
  format.hint = formatOffered ? QString("Select Format") : QString();
  format.isLoading = loading;
  format.width = 150;
  format_->setConfig(std::move(format));

  // Frame rate.
  std::vector<DropdownMenuItem<int>> rates;
  // Rates depend on both other values. The item keeps the plain number and only its text has the
  // unit, so 30 is shown as "30 fps" and reaches the handler as 30.
  if (selector_ && currentFormat_ && currentResolution_) {
    for (int rate : selector_->getFrameRatesForFormatAndResolution(*currentFormat_, *currentResolution_))
      rates.push_back(DropdownMenuItem<int>::text(rate, QString::number(rate) + " fps"));
  }
  const bool rateOffered = !rates.empty() && currentFormat_ && currentResolution_;
  ThemedDropdown<int>::Config rate;
  rate.value = currentFrameRate_;
  rate.items = std::move(rates);
  if (rateOffered)
    rate.onChanged = [self](const int& value) {
      if (self) self->onFrameRateChanged(value);
    };
  rate.hint = QString();
  rate.isDisabled = !rateOffered;
  rate.width = 105;
  frameRate_->setConfig(std::move(rate));

  // The error of the main camera.
  if (value_.hasError()) {
    errorLabel_->setText(QString::fromStdString(value_.errorText()));
    errorBox_->show();
  } else {
    // The text is cleared along with hiding the box, so errorText() returns an empty string when
    // there is no error.
    errorLabel_->clear();
    errorBox_->hide();
  }
}

// The current rate and resolution are passed on as preferences and may be empty, so a format can
// be chosen even when nothing is selected yet.
void StreamingFormatContent::onFormatChanged(const std::string& format) {
  if (!selector_) return;
  apply(selector_->selectFormatByTypeWithPreferences(currentFrameRate_, currentResolution_, format));
}

// The format stays fixed, and the current rate goes along as an optional value.
void StreamingFormatContent::onResolutionChanged(const std::string& resolution) {
  if (!selector_ || !currentFormat_) return;
  apply(selector_->selectFormatByResolution(*currentFormat_, resolution, currentFrameRate_));
}

// Both other values stay fixed and an exact entry is looked up, so all of them must be known.
void StreamingFormatContent::onFrameRateChanged(int frameRate) {
  if (!selector_ || !currentFormat_ || !currentResolution_) return;
  apply(selector_->findExactMatch(*currentFormat_, frameRate, *currentResolution_));
}

void StreamingFormatContent::apply(std::optional<int> index) {
  // This tests whether an index is present, not its value, so the first entry with index 0 is
  // applied too.
  if (!index) return;
  spawn(applyIndex(QPointer<StreamingFormatContent>(this), access_, *index));
}

// Static, with its own copies of the pointer and the access functions, so the change can finish
// even if the panel is destroyed while it waits.
QCoro::Task<> StreamingFormatContent::applyIndex(QPointer<StreamingFormatContent> self, MainCameraAccess access,
                                                 int index) {
  // Applied only while there is a main camera, even when the entry is already selected.
  MainCameraValue value = access.read ? access.read() : MainCameraValue::data(std::nullopt);
  // Read again rather than taken from value_, because the camera may have gone since the last
  // refresh. The tests cover no data, an empty value and data without a camera.
  if (!value.hasData() || !value.valueOrNull() || !*value.valueOrNull()) co_return;
  if (!access.setFormat) co_return;
  co_await access.setFormat(index);
  // Reads the selection back, so the dropdowns show what the camera now reports and not merely
  // what was chosen.
  if (self) self->refresh();
}

}  // namespace kv
