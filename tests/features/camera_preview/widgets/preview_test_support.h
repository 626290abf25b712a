/*
 * Lets a test drive the preview from outside and see what it does to its neighbours. A test sets
 * the camera, the media status or the tab; the provider overrides pass these to the preview, whose
 * calls back end as strings in a shared log. Messages are read from the snack bar queue as they
 * are shown, so a recorder has to be attached before the first one. The action functions can be
 * replaced by a test at any time before the preview calls them.
 */
#pragma once

// A main-preview harness: a test root with the preview's sources replaced, snack bars recorded
// as they are shown, and a window to place the panel in.

#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/camera_preview/presentation/providers/preview_sources.h"
#include "presentation/models/layout_models.h"
#include "presentation/providers/layout_provider.h"
#include "presentation/theme/theme_colors.h"
#include "presentation/widgets/common/snackbar_service.h"
#include "presentation/widgets/widget_test_support.h"

namespace kvtest {

// Holds the selected tab in place of the real layout state, beginning with Settings.
struct TabHolder : kv::StateNotifier<kv::TabType> {
  TabHolder() : StateNotifier(kv::TabType::settings) {}
  void set(kv::TabType tab) { setState(tab); }
};

inline const kv::NotifierProvider<TabHolder> testTabProvider("testTabProvider",
                                                             [](kv::Ref&) { return std::make_shared<TabHolder>(); });

struct Snack {
  std::string text;
  bool isError = false;
  bool operator==(const Snack&) const = default;
};

// Found by GoogleTest through the namespace of Snack, so a failed comparison prints colour and
// text instead of raw bytes.
inline void PrintTo(const Snack& snack, std::ostream* os) {
  *os << (snack.isError ? "red \"" : "green \"") << snack.text << "\"";
}

inline Snack red(std::string text) { return {std::move(text), true}; }
inline Snack green(std::string text) { return {std::move(text), false}; }

// Records every message shown on a page, each shown for one event-loop turn only.
class SnackRecorder {
 public:
  // The connection stores this object's address, so the recorder must not be moved, and must live
  // as long as the host can show messages.
  explicit SnackRecorder(QWidget* page) {
    auto* host = kv::SnackbarService::hostFor(page);
    // Ignores the display time and ends each message in the next turn of the event loop, so queued
    // messages follow without seconds of waiting.
    host->queue().setScheduler([](int, std::function<void()> done) { QTimer::singleShot(0, std::move(done)); });
    QObject::connect(&host->queue(), &kv::SnackbarQueue::currentChanged, host, [this, host] {
      // The signal also comes when the queue has nothing to show; such a change is not recorded.
      if (auto shown = host->queue().current()) {
        // The error flag is worked out from the background colour alone: only the theme's error
        // red counts, everything else is green.
        snacks.push_back({shown->message.toStdString(), shown->background == kv::argb(kv::colors::kErrorRed)});
      }
    });
  }
  bool has(const Snack& snack) const { return std::find(snacks.begin(), snacks.end(), snack) != snacks.end(); }
  std::vector<Snack> snacks;
};

// What the preview called of its neighbours.
struct ActionLog {
  std::vector<std::string> calls;
  // Answer of the fake format check, read at each call, so a test can change it after the scope is
  // built.
  bool formatChanged = false;
  int count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }
};

class PreviewScope {
 public:
  PreviewScope() {
    auto& c = root.container();
    c.overrideProvider(kv::previewCameraProvider, [this](kv::Ref&) { return camera; });
    c.overrideProvider(kv::previewMediaStatusProvider, [this](kv::Ref&) { return media; });
    // Watches instead of reads, so that setTab() makes the current tab be worked out again and the
    // preview follow.
    c.overrideProvider(kv::currentTabProvider, [](kv::Ref& ref) { return ref.watch(testTabProvider)->state(); });
    c.overrideProvider(kv::previewActionsProvider,
                       [this](kv::Ref&) -> std::shared_ptr<const kv::PreviewActions> { return actions; });
    // The functions below share ownership of the log and do not depend on the scope's own
    // lifetime.
    auto log = actionLog;
    actions->reapplyIspPropertiesBeforeStreaming = [log](kv::ProviderContainer&, kv::CameraEntity camera) {
      log->calls.push_back("reapply " + camera.devicePath());
      return noop();
    };
    actions->refreshPropertiesAfterStreaming = [log](kv::ProviderContainer&, kv::CameraEntity camera, std::string tag) {
      log->calls.push_back("refresh " + camera.devicePath() + " " + tag);
      return noop();
    };
    actions->hasFormatChangedWhileNotStreaming = [log](const std::string&) { return log->formatChanged; };
    actions->resetFormatChangeFlag = [log](const std::string& path) { log->calls.push_back("reset " + path); };
    actions->stopRecording = [log] { log->calls.push_back("stopRecording"); };
    actions->createToolButtons = [](QWidget* parent) { return new QWidget(parent); };
    actions->showCaptureOutcomes = [](QWidget*) {};
  }
  // A task that has nothing to wait for, so awaiting it does not delay the preview.
  static QCoro::Task<> noop() { co_return; }

  void setTab(kv::TabType tab) { root.container().read(testTabProvider)->set(tab); }

  RootScope root;
  std::shared_ptr<kv::PreviewCameraNotifier> camera = std::make_shared<kv::PreviewCameraNotifier>();
  std::shared_ptr<kv::PreviewMediaStatusNotifier> media = std::make_shared<kv::PreviewMediaStatusNotifier>();
  std::shared_ptr<kv::PreviewActions> actions = std::make_shared<kv::PreviewActions>();
  std::shared_ptr<ActionLog> actionLog = std::make_shared<ActionLog>();
};

// The defaults give a camera that can start at once. The index is not checked against the single
// format, so an index such as 3 yields a camera with no usable format.
inline kv::CameraEntity testCamera(const std::string& path, bool open = true, std::optional<int> formatIndex = 0,
                                   int width = 640, int height = 480, int framerate = 30) {
  kv::CameraFields fields;
  fields.deviceName = "Kovira USB Camera";
  fields.devicePath = path;
  fields.interfaceType = kv::KyCameraInterfaceType::usb;
  fields.isKoviraCamera = true;
  fields.isInitialized = true;
  fields.isOpen = open;
  fields.formatList = {kv::CameraFormatEntity(0, width, height, framerate, kv::KyImageFormat::yuy2)};
  fields.selectedFormatIndex = formatIndex;
  return kv::CameraEntity(fields);
}

}  // namespace kvtest
