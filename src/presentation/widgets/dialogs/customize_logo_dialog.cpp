#include "presentation/widgets/dialogs/customize_logo_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "core/platform/state/provider.h"
#include "core/platform/text_forms.h"
#include "presentation/providers/custom_logo_svg_provider.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/logo_builder.h"
#include "presentation/widgets/common/snackbar_service.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/dialogs/dialog_text_field.h"

namespace kv {

CustomizeLogoDialog::CustomizeLogoDialog(QWidget* context) : SettingsDialog(context, "Customize Logo", kWidth) {
  QPointer<CustomizeLogoDialog> self(this);
  // The preview shows the files as they are now.
  ProviderContainer::root().read(customLogoSvgProvider)->forgetReadDocuments();
  auto heading = [this](const QString& text) {
    auto* label = new QLabel(text, panel());
    headings_.push_back(label);
    content()->addWidget(label);
  };
  heading("Preview:");
  previewBox_ = new QWidget(panel());
  previewBox_->setObjectName("logoPreviewBox");
  previewBox_->setAttribute(Qt::WA_StyledBackground);
  previewBox_->setFixedHeight(90);
  previewLayout_ = new QHBoxLayout(previewBox_);
  previewLayout_->setContentsMargins(16, 12, 16, 12);
  content()->addWidget(previewBox_);

  heading("Options:");
  auto onMode = [self](const LogoMode& mode) {
    if (self) self->setMode(mode);
  };
  auto* firstRow = new QHBoxLayout;
  firstRow->setSpacing(12);
  defaultCard_ = new RadioOptionCard<LogoMode>("Default Logo", LogoMode::defaultLogo, LogoMode::defaultLogo, onMode,
                                               nullptr, panel());
  hideCard_ =
      new RadioOptionCard<LogoMode>("Hide Logo", LogoMode::hide, LogoMode::defaultLogo, onMode, nullptr, panel());
  firstRow->addWidget(defaultCard_, 1);
  firstRow->addWidget(hideCard_, 1);
  content()->addLayout(firstRow);

  auto* textRow = new QWidget;
  auto* textLayout = new QHBoxLayout(textRow);
  textLayout->setContentsMargins(0, 0, 0, 0);
  textLayout->setSpacing(8);
  textField_ = new DialogTextField("Enter custom text", textRow);
  textField_->setFixedWidth(200);
  textField_->lineEdit()->setMaxLength(LogoProvider::kMaxCustomTextLength);
  textLayout->addWidget(textField_);
  counter_ = new QLabel(textRow);
  textLayout->addWidget(counter_);
  textLayout->addStretch(1);
  connect(textField_->lineEdit(), &QLineEdit::textChanged, this, [self](const QString&) {
    if (self) self->refresh();
  });
  textCard_ = new RadioOptionCard<LogoMode>("Custom Text Logo", LogoMode::customText, LogoMode::defaultLogo, onMode,
                                            textRow, panel());
  content()->addWidget(textCard_);

  FileSelectorField::Config fieldConfig;
  fieldConfig.onChanged = [self](std::optional<QString> path) {
    if (!self) return;
    self->svgPath_ = std::move(path);
    self->refresh();
  };
  fieldConfig.enabled = false;
  fieldConfig.hintText = "No file selected";
  fieldConfig.allowedExtensions = {"svg"};
  fieldConfig.dialogTitle = "Select SVG File (.svg)";
  fieldConfig.width = 400;
  svgField_ = new FileSelectorField(fieldConfig);
  svgCard_ = new RadioOptionCard<LogoMode>("Custom Image Logo", LogoMode::customSvg, LogoMode::defaultLogo, onMode,
                                           svgField_, panel());
  content()->addWidget(svgCard_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ok_ = ButtonFactory::createMediumThemedTextButton(
      [self] {
        if (self) self->pressOk();
      },
      "OK", panel());
  buttons->addWidget(ok_);
  setMainButton(ok_);
  content()->addSpacing(8);
  content()->addLayout(buttons);

  applyTheme(theme());
  refresh();
  QTimer::singleShot(0, this, [self] {
    if (self) self->takeProviderValues();
  });
}

QCoro::Task<> CustomizeLogoDialog::show(QWidget* context) { co_await openAndWait(new CustomizeLogoDialog(context)); }

void CustomizeLogoDialog::takeProviderValues() {
  auto logo = ProviderContainer::root().read(logoProvider);
  mode_ = logo->logoMode();
  textField_->setText(logo->customText().value_or(QString()));
  svgPath_ = logo->customSvgPath();
  svgField_->setInitialPath(svgPath_);
  refresh();
}

QString CustomizeLogoDialog::customText() const { return textField_->text(); }

bool CustomizeLogoDialog::isValidInput() const {
  switch (mode_.value_or(LogoMode::defaultLogo)) {
    case LogoMode::customText:
      return !customText().trimmed().isEmpty();
    case LogoMode::customSvg:
      return svgPath_.has_value() && !svgPath_->isEmpty();
    default:
      return true;
  }
}

std::optional<QString> CustomizeLogoDialog::validatedCustomText() const {
  const QString trimmed = customText().trimmed();
  return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

RadioOptionCard<LogoMode>* CustomizeLogoDialog::card(LogoMode mode) const {
  switch (mode) {
    case LogoMode::defaultLogo:
      return defaultCard_;
    case LogoMode::hide:
      return hideCard_;
    case LogoMode::customText:
      return textCard_;
    case LogoMode::customSvg:
      return svgCard_;
  }
  return nullptr;
}

void CustomizeLogoDialog::setMode(LogoMode mode) {
  mode_ = mode;
  refresh();
}

void CustomizeLogoDialog::applyTheme(const ThemeColors& theme) {
  if (!previewBox_) return;
  for (QLabel* label : headings_) applyTextStyle(label, TextStyle{15, 700, theme.primaryColor});
  applyTextStyle(counter_, TextStyle{12, 500, argb(colors::kBorderGrey)});
  previewBox_->setStyleSheet(
      QString("#logoPreviewBox { background-color: %1; border-radius: 8px; }").arg(theme.primaryColor.name()));
}

void CustomizeLogoDialog::refresh() {
  const LogoMode current = mode_.value_or(LogoMode::defaultLogo);
  for (LogoMode each : {LogoMode::defaultLogo, LogoMode::hide, LogoMode::customText, LogoMode::customSvg}) {
    card(each)->setGroupValue(current);
  }
  textField_->setEditable(current == LogoMode::customText);
  svgField_->setEnabledField(current == LogoMode::customSvg);
  counter_->setText(QString("%1/%2").arg(customText().size()).arg(LogoProvider::kMaxCustomTextLength));
  rebuildPreview();
}

void CustomizeLogoDialog::rebuildPreview() {
  if (preview_) {
    previewLayout_->removeWidget(preview_);
    preview_->deleteLater();
  }
  const QString text = customText();
  preview_ = LogoBuilder::buildLogo(svgPath_, text.isEmpty() ? std::nullopt : std::optional<QString>(text),
                                    mode_.value_or(LogoMode::defaultLogo), LogoAlignment::end, previewBox_);
  previewLayout_->addWidget(preview_, 1);
}

void CustomizeLogoDialog::pressOk() {
  if (saving_) return;
  spawn(handleOk(QPointer<CustomizeLogoDialog>(this)));
}

QCoro::Task<> CustomizeLogoDialog::handleOk(QPointer<CustomizeLogoDialog> self) {
  if (!self->isValidInput()) {
    SnackbarService::showError(self, "Please select a valid option and provide required inputs.",
                               SnackBarBehavior::floating);
    co_return;
  }
  self->saving_ = true;
  // The choice as it was when "OK" was pressed.
  const LogoMode mode = self->mode_.value_or(LogoMode::defaultLogo);
  const std::optional<QString> svgPath = self->svgPath_;
  const std::optional<QString> customText = self->validatedCustomText();
  try {
    if (mode == LogoMode::customSvg) {
      // Read off the window's thread: a file that is no document is refused before anything is stored.
      auto documents = ProviderContainer::root().read(customLogoSvgProvider);
      const QString path = svgPath.value_or(QString());
      const CustomLogoSvgDocument document = co_await documents->load(path);
      if (!self) co_return;
      if (document.status == CustomLogoSvgDocument::Status::refused) {
        self->saving_ = false;
        SnackbarService::showError(self, document.refusal, SnackBarBehavior::floating);
        co_return;
      }
    }
    auto logo = ProviderContainer::root().read(logoProvider);
    const bool updated = co_await logo->updateLogo(svgPath, customText, mode);
    if (!self) co_return;
    self->saving_ = false;
    if (updated) {
      self->closeDialog();
    } else {
      SnackbarService::showError(self, "Failed to update logo. Please check your inputs.", SnackBarBehavior::floating);
    }
  } catch (...) {
    if (!self) co_return;
    self->saving_ = false;
    SnackbarService::showError(
        self, "An unexpected error occurred: " + QString::fromStdString(errorText(std::current_exception())),
        SnackBarBehavior::floating);
  }
}

}  // namespace kv
