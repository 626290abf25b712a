#include "presentation/widgets/dialogs/options_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include "core/platform/state/provider.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/text_views.h"

namespace kv {

namespace {

constexpr const char* kTag = "OptionsDialog";
constexpr int kOptionLabelWidth = 280;

template <class E, size_t N>
std::vector<DropdownMenuItem<int>> itemsOf(const std::array<typename E::Value, N>& values) {
  std::vector<DropdownMenuItem<int>> items;
  for (auto value : values)
    items.push_back(DropdownMenuItem<int>::text(static_cast<int>(value), OptionsDialog::label(E(value))));
  return items;
}

}  // namespace

QString OptionsDialog::label(PreferredStreamFormat format) {
  // The dialog names MJPG by its format code; the service stores its display name.
  return format == PreferredStreamFormat::mjpg ? QStringLiteral("MJPG") : QString::fromStdString(format.displayName());
}
QString OptionsDialog::label(SavedImageFormat format) { return QString::fromStdString(format.displayName()); }
QString OptionsDialog::label(VideoEncodeType type) { return QString::fromStdString(type.displayName()); }

OptionsDialog::OptionsDialog(QWidget* context, std::shared_ptr<OptionsPreferencesService> service)
    : SettingsDialog(context, "Options", kWidth),
      service_(service ? std::move(service) : ProviderContainer::root().read(optionsPreferencesServiceProvider)) {
  auto addRow = [this](const QString& text, ThemedDropdown<int>*& dropdown) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    auto* label = new QLabel(text, panel());
    label->setFixedWidth(kOptionLabelWidth);
    labels_.push_back(label);
    row->addWidget(label);
    ThemedDropdown<int>::Config config;
    config.height = 45;
    config.maxHeight = 200;
    dropdown = new ThemedDropdown<int>(config, panel());
    row->addWidget(dropdown, 1);
    content()->addLayout(row);
  };
  addRow("Preferred Stream Format:", streamDropdown_);
  addRow("Saved Image Format:", imageDropdown_);
  addRow("Video Codec:", codecDropdown_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ok_ = ButtonFactory::createMediumThemedTextButton(nullptr, "OK", panel());
  buttons->addWidget(ok_);
  setMainButton(ok_);
  content()->addSpacing(8);
  content()->addLayout(buttons);

  QPointer<OptionsDialog> self(this);
  if (service_) {
    // The service may finish loading while the dialog is open.
    connect(service_.get(), &NotifierBase::changed, this, [self] {
      if (self) self->takeServiceValues();
    });
  }
  applyTheme(theme());
  refresh();
  QTimer::singleShot(0, this, [self] {
    if (self) self->takeServiceValues();
  });
}

QCoro::Task<> OptionsDialog::show(QWidget* context) { co_await openAndWait(new OptionsDialog(context)); }

void OptionsDialog::applyTheme(const ThemeColors& theme) {
  for (QLabel* label : labels_) applyTextStyle(label, TextStyle{15, 600, theme.primaryColor});
}

void OptionsDialog::takeServiceValues() {
  if (tookServiceValues_ || !service_ || !service_->isInitialized()) return;
  tookServiceValues_ = true;
  imageFormat_ = service_->imageFormat();
  videoEncodeType_ = service_->videoEncodeType();
  streamFormat_ = service_->preferredStreamFormat();
  refresh();
}

void OptionsDialog::refresh() {
  QPointer<OptionsDialog> self(this);
  auto configure = [](ThemedDropdown<int>* dropdown, int value, std::vector<DropdownMenuItem<int>> items,
                      const QString& hint, std::function<void(const int&)> onChanged) {
    ThemedDropdown<int>::Config config = dropdown->config();
    config.value = value;
    config.items = std::move(items);
    config.hint = hint;
    config.onChanged = std::move(onChanged);
    dropdown->setConfig(std::move(config));
  };
  configure(streamDropdown_, static_cast<int>(streamFormat_),
            itemsOf<PreferredStreamFormat>(PreferredStreamFormat::values()), "Select preferred stream format",
            [self](const int& v) {
              if (!self) return;
              self->streamFormat_ = static_cast<PreferredStreamFormat::Value>(v);
              self->refresh();
            });
  configure(imageDropdown_, static_cast<int>(imageFormat_), itemsOf<SavedImageFormat>(SavedImageFormat::values()),
            "Select image format", [self](const int& v) {
              if (!self) return;
              self->imageFormat_ = static_cast<SavedImageFormat::Value>(v);
              self->refresh();
            });
  configure(codecDropdown_, static_cast<int>(videoEncodeType_), itemsOf<VideoEncodeType>(VideoEncodeType::values()),
            "Select video encoding type", [self](const int& v) {
              if (!self) return;
              self->videoEncodeType_ = static_cast<VideoEncodeType::Value>(v);
              self->refresh();
            });
  const bool ready = service_ && service_->isInitialized() && !saving_;
  ok_->setOnPressed(ready ? std::function<void()>([self] {
    if (self) spawn(save(self));
  })
                          : nullptr);
}

QCoro::Task<> OptionsDialog::save(QPointer<OptionsDialog> self) {
  if (!self || self->saving_) co_return;
  self->saving_ = true;
  self->refresh();
  const SavedImageFormat image = self->imageFormat_;
  const VideoEncodeType codec = self->videoEncodeType_;
  const PreferredStreamFormat stream = self->streamFormat_;
  devLogInfo("Selected options: Saved Image Format: " + image.displayName() + ", Encode Video Type: " +
                 codec.displayName() + ", Preferred Stream Format: " + label(stream).toStdString(),
             kTag);
  auto service = self->service_;
  try {
    co_await service->setImageFormat(image);
    co_await service->setVideoEncodeType(codec);
    co_await service->setPreferredStreamFormat(stream);
    devLogInfo("Options saved successfully", kTag);
  } catch (...) {
    devLogError("Failed to save options: " + errorText(std::current_exception()), kTag);
  }
  if (self) self->closeDialog();
}

}  // namespace kv
