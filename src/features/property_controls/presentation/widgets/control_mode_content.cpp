/*
 * Shows the body that fits the selected camera's state and rebuilds it only when something that
 * decides its structure changes. The subscription calls refresh(), which reduces the state to a
 * Shown value and compares it with the last one; on a difference showBody() replaces the body. The
 * old widgets are deleted before the old camera's property states are released, because a state
 * can only go once nothing watches it. The widgets behind sections_ and errorLabel_ belong to
 * body_, so those pointers are valid only as long as it lives.
 */
#include "features/property_controls/presentation/widgets/control_mode_content.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "core/widgets/svg_helper.h"
#include "features/camera_management/presentation/providers/camera_providers.h"
#include "features/property_controls/presentation/providers/property_providers.h"
#include "features/property_controls/presentation/widgets/control_section_factory.h"
#include "features/property_controls/presentation/widgets/isp_exposure_expandable_control_section.h"
#include "features/property_controls/presentation/widgets/unified_expandable_control_section.h"
#include "presentation/theme/theme_colors.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/common/theme_binding.h"

namespace kv {

namespace {

constexpr int kModePadding = 12;
constexpr int kModeRowGap = 8;
constexpr QRgb kModeGreyText = 0xFF9E9E9E;
constexpr QRgb kDarkRed = 0xFFC62828;
constexpr QRgb kDivider = 0x33FFFFFF;
constexpr int kDividerMargin = 8;

QFont textFont(double size) { return TextStyle{size, 400, QColor()}.font(); }

QString hexArgb(const QColor& color) { return color.name(QColor::HexArgb); }

// The margins sit in a wrapper around the line, so the column itself can keep zero spacing: 8 + 1
// + 8 makes 17 pixels between two sections.
QWidget* divider(QWidget* parent) {
  auto* space = new QWidget(parent);
  auto* layout = new QVBoxLayout(space);
  layout->setContentsMargins(0, kDividerMargin, 0, kDividerMargin);
  auto* line = new QFrame(space);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(hexArgb(QColor::fromRgba(kDivider))));
  layout->addWidget(line);
  return space;
}

}  // namespace

ControlModeContent::ControlModeContent(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  // The callback holds a QPointer instead of this, so a notification that comes after the widget
  // is gone does nothing.
  QPointer<ControlModeContent> self(this);
  cameraSubscription_ = ProviderContainer::root().listen(selectedCameraProvider, [self]() {
    if (self) self->refresh();
  });
  // Builds the first body from the current state, without waiting for a change to be reported.
  refresh();
}

ControlModeContent::~ControlModeContent() {
  // Closed first, so that no refresh() starts during teardown. The body is deleted here and not
  // left to QWidget's destructor, which runs after this one: the sections would then still be
  // watching when the states are released.
  cameraSubscription_.close();
  delete body_;
  body_ = nullptr;
  if (shownCamera_) releaseUnwatchedStates(*shownCamera_);
}

CameraEntity ControlModeContent::placeholderCamera() {
  return CameraEntity(CameraFields{.deviceName = "No Camera Selected",
                                   .devicePath = "/dev/fake",
                                   .interfaceType = KyCameraInterfaceType::usb,
                                   .isInitialized = false,
                                   .isOpen = false,
                                   .controlMode = ControlMode::uvc});
}

QString ControlModeContent::errorText() const {
  return shown_.view == View::error && errorLabel_ ? errorLabel_->text() : QString();
}

void ControlModeContent::refresh() {
  const SelectedCameraValue state = ProviderContainer::root().read(selectedCameraProvider)->state();
  // Fields that are not set below keep their defaults, so two states without a camera compare
  // equal whenever their view is the same.
  Shown next;
  std::optional<CameraEntity> camera;
  std::string error;
  // The order decides: a loading state shows the loading row even if it also carries an error or a
  // value, and an error hides a value.
  if (state.isLoading()) {
    next.view = View::loading;
  } else if (state.hasError()) {
    next.view = View::error;
    error = state.errorText();
  } else if (!state.value()) {
    next.view = View::placeholders;
  } else {
    camera = *state.value();
    next.view = camera->controlMode() == ControlMode::isp ? View::isp : View::uvc;
    next.devicePath = camera->devicePath();
    next.controlMode = camera->controlMode();
    next.supportsEhdr = camera->isSupportEHDR();
  }
  // A default Shown equals the loading state, so without hasShown_ a panel created while loading
  // would never get its first body. The error message is not part of Shown; a new message
  // therefore only changes the label's text.
  if (hasShown_ && next == shown_) {
    if (next.view == View::error) errorLabel_->setText(QString::fromStdString("Error: " + error));
    return;
  }
  showBody(next, camera, error);
}

void ControlModeContent::showBody(const Shown& next, const std::optional<CameraEntity>& camera,
                                  const std::string& error) {
  // Copied before shownCamera_ is overwritten, since the release below needs the old camera.
  const std::optional<CameraEntity> previousCamera = shownCamera_;
  if (body_) {
    layout()->removeWidget(body_);
    // Deleted at once and not with deleteLater(), so that the old sections are gone when the
    // states are released below. Their pointers and the error label's dangle from here on and are
    // cleared next.
    delete body_;
    body_ = nullptr;
  }
  errorLabel_ = nullptr;
  sections_.clear();
  shown_ = next;
  hasShown_ = true;
  shownCamera_ = camera;
  // A change of eHDR support alone also rebuilds the body but releases nothing, as the new
  // sections show the same device in the same mode.
  if (previousCamera && (!camera || camera->devicePath() != previousCamera->devicePath() ||
                         camera->controlMode() != previousCamera->controlMode())) {
    releaseUnwatchedStates(*previousCamera);
  }

  switch (next.view) {
    case View::loading:
      body_ = buildLoadingRow();
      break;
    case View::error:
      body_ = buildErrorBox(error);
      break;
    case View::placeholders: {
      const CameraEntity placeholder = placeholderCamera();
      body_ = buildSections({ControlSectionFactory::createDisabledUvcWhiteBalanceSection(placeholder),
                             ControlSectionFactory::createDisabledUvcExposureSection(placeholder),
                             ControlSectionFactory::createDisabledUvcImageAdjustSection(placeholder)});
      break;
    }
    case View::uvc:
      // The camera is set in this case and the next, because refresh() picks these two views only
      // when the state has a value.
      body_ = buildSections({ControlSectionFactory::createUvcWhiteBalanceSection(*camera),
                             ControlSectionFactory::createUvcExposureSection(*camera),
                             ControlSectionFactory::createUvcImageAdjustSection(*camera)});
      break;
    case View::isp:
      body_ = buildSections({ControlSectionFactory::createIspWhiteBalanceSection(*camera),
                             ControlSectionFactory::createIspEhdrSection(*camera),
                             ControlSectionFactory::createIspExposureSection(*camera),
                             ControlSectionFactory::createIspImageAdjustSection(*camera),
                             ControlSectionFactory::createIspRegionOfInterestSection(*camera)});
      break;
  }
  layout()->addWidget(body_);
}

QWidget* ControlModeContent::buildLoadingRow() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(kModePadding, kModePadding, kModePadding, kModePadding);
  layout->setSpacing(kModeRowGap);
  auto* spinner = new SvgLoadingIndicator(row);
  spinner->setFixedSize(16, 16);
  layout->addWidget(spinner);
  auto* text = new QLabel(QStringLiteral("Loading camera information..."), row);
  text->setFont(textFont(12));
  text->setStyleSheet(QStringLiteral("color: %1;").arg(hexArgb(QColor::fromRgba(kModeGreyText))));
  layout->addWidget(text, 1);
  return row;
}

QWidget* ControlModeContent::buildErrorBox(const std::string& error) {
  auto* box = new QFrame(this);
  // The style rule below is tied to this name. A rule without a selector would pass the border on
  // to the child widgets as well.
  box->setObjectName(QStringLiteral("controlModeError"));
  const QColor red = argb(colors::kErrorRed);
  box->setStyleSheet(QStringLiteral("#controlModeError { background: %1; border: 1px solid %2; border-radius: 6px; }")
                         .arg(hexArgb(withOpacity(red, 0.1)), hexArgb(withOpacity(red, 0.3))));
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(kModePadding, kModePadding, kModePadding, kModePadding);
  layout->setSpacing(kModeRowGap);
  auto* icon = new SvgIcon(fontIconAsset(FontIcon::errorOutline), QColor::fromRgba(kDarkRed), QSizeF(16, 16), box);
  layout->addWidget(icon, 0, Qt::AlignTop);
  // Kept in a member so that refresh() can replace the message without a rebuild and errorText()
  // can read it back.
  errorLabel_ = new QLabel(QString::fromStdString("Error: " + error), box);
  errorLabel_->setWordWrap(true);
  errorLabel_->setFont(TextStyle{11, 400, QColor()}.font());
  errorLabel_->setStyleSheet(
      QStringLiteral("color: %1; border: none; background: transparent;").arg(hexArgb(QColor::fromRgba(kDarkRed))));
  layout->addWidget(errorLabel_, 1);
  return box;
}

// Sections arrive without a parent and are handed to the column here, so deleting the column
// deletes them and the dividers with it. Dividers stand only between sections: five sections get
// four. The vector's order is the order on screen.
QWidget* ControlModeContent::buildSections(const std::vector<QWidget*>& sections) {
  auto* column = new QWidget(this);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  for (size_t i = 0; i < sections.size(); ++i) {
    if (i > 0) layout->addWidget(divider(column));
    sections[i]->setParent(column);
    layout->addWidget(sections[i]);
  }
  sections_ = sections;
  return column;
}

void ControlModeContent::releaseUnwatchedStates(const CameraEntity& camera) {
  // The read-only property views outlive their watchers and would keep the holders alive;
  // without a watcher they go now, and their holders with the next event-loop turn.
  auto& root = ProviderContainer::root();
  // Both property families are walked whatever mode the camera is in. The loops rely on enum
  // values that run from 0 up to the named bound; a property with a value above it would not be
  // released.
  for (int i = 0; i <= value(UvcPropertyType::focus); ++i) {
    root.invalidate(unifiedPropertyStateProvider(uvcKey(camera, static_cast<UvcPropertyType>(i))));
  }
  for (int i = 0; i <= value(IspPropertyType::ehdrRatioMax); ++i) {
    root.invalidate(unifiedPropertyStateProvider(ispKey(camera, static_cast<IspPropertyType>(i))));
  }
}

}  // namespace kv
