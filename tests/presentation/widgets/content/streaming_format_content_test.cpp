/*
 * Tests the choice of a stream format at two levels. CameraFormatSelector is checked as a plain
 * lookup that turns a format, resolution and rate into an index into the camera's list.
 * StreamingFormatContent is then checked as a panel over a fake main camera: a choice in a
 * dropdown ends in setFormat with such an index, the fake selects that entry and publishes the
 * camera, and the dropdowns have to follow. Entries are known by position alone, so reordering a
 * format list changes the expected numbers.
 */
#include "presentation/widgets/content/streaming_format_content.h"

#include <gtest/gtest.h>

#include <QTest>

#include "presentation/controllers/camera_format_selector.h"
#include "presentation/widgets/widget_test_support.h"
#include "support/event_loop.h"

namespace kv {
namespace {

using F = KyImageFormat;

// The first argument is 0 for each entry, so the indices expected below can only come from an
// entry's position in the list.
CameraFormatEntity fmt(int w, int h, int fps, F format) { return CameraFormatEntity(0, w, h, fps, format); }

// YUY2 occurs at two resolutions but is listed once, and BGRA is left out. A camera that has only
// BGRA therefore gives an empty list.
TEST(CameraFormatSelector, OffersOnlyTheFourStreamFormatsSorted) {
  CameraFormatSelector selector({fmt(640, 480, 30, F::yuy2), fmt(640, 480, 30, F::mjpg), fmt(640, 480, 30, F::bgra),
                                 fmt(640, 480, 30, F::nv12), fmt(1280, 720, 30, F::yuy2), fmt(640, 480, 30, F::uyvy)});
  EXPECT_EQ(selector.availableFormats(), (std::vector<std::string>{"MJPG", "NV12", "UYVY", "YUY2"}));
  EXPECT_TRUE(CameraFormatSelector({fmt(640, 480, 30, F::bgra)}).availableFormats().empty());
  // The resolutions of a format ignore that filter.
  EXPECT_EQ(CameraFormatSelector({fmt(640, 480, 30, F::bgra)}).getResolutionsForFormat("BGRA"),
            std::vector<std::string>{"640 x 480"});
}

// Sizes are ordered as numbers: sorted as text, "1280 x 720" would come before "640 x 480". The
// rate of 60 occurs twice at 640 x 480 and is listed once.
TEST(CameraFormatSelector, OrdersResolutionsByWidthThenHeightAndRatesDescending) {
  CameraFormatSelector selector({fmt(1920, 1080, 30, F::mjpg), fmt(640, 480, 15, F::mjpg), fmt(1280, 960, 30, F::mjpg),
                                 fmt(1280, 720, 30, F::mjpg), fmt(640, 480, 60, F::mjpg), fmt(640, 480, 30, F::mjpg),
                                 fmt(640, 480, 60, F::mjpg), fmt(320, 240, 30, F::yuy2)});
  EXPECT_EQ(selector.getResolutionsForFormat("MJPG"),
            (std::vector<std::string>{"640 x 480", "1280 x 720", "1280 x 960", "1920 x 1080"}));
  EXPECT_EQ(selector.getFrameRatesForFormatAndResolution("MJPG", "640 x 480"), (std::vector<int>{60, 30, 15}));
  // YUY2 exists only at 320 x 240 here; a pair that does not occur gives an empty list.
  EXPECT_TRUE(selector.getFrameRatesForFormatAndResolution("YUY2", "640 x 480").empty());
}

TEST(CameraFormatSelector, ChoosesTheEntryForEachKindOfChange) {
  const std::vector<CameraFormatEntity> list{
      fmt(1920, 1080, 30, F::mjpg),  // 0
      fmt(1920, 1080, 5, F::yuy2),   // 1
      fmt(1920, 1080, 10, F::yuy2),  // 2
      fmt(640, 480, 15, F::nv12),    // 3
      fmt(1280, 720, 15, F::nv12),   // 4
      fmt(1280, 720, 25, F::nv12),   // 5
      fmt(640, 480, 30, F::nv12),    // 6
  };
  CameraFormatSelector s(list);
  struct Case {
    const char* name;
    // Both are positions in `list`; std::nullopt means that no entry fits.
    std::optional<int> result, expected;
  };
  // Nearest means the smallest distance in fps. From 30, YUY2's rates 5 and 10 are 25 and 20 away,
  // so entry 2 wins. From 20, NV12's 15 and 25 are both 5 away, so the earlier entry 4 wins. From
  // 28, 30 is closer than 15, which gives entry 6. When the current resolution is missing, the
  // rate is ignored and the format's first entry is taken. findExactMatch never falls back to a
  // near rate.
  const Case cases[] = {
      {"nearest rate at the current resolution", s.selectFormatByTypeWithPreferences(30, "1920 x 1080", "YUY2"), 2},
      {"resolution missing: first entry", s.selectFormatByTypeWithPreferences(30, "1920 x 1080", "NV12"), 3},
      {"no current values: first entry", s.selectFormatByTypeWithPreferences(std::nullopt, std::nullopt, "NV12"), 3},
      {"exact pair wins", s.selectFormatByTypeWithPreferences(30, "640 x 480", "NV12"), 6},
      {"unknown format", s.selectFormatByTypeWithPreferences(30, "640 x 480", "UYVY"), std::nullopt},
      {"equal distances: earlier entry", s.selectFormatByResolution("NV12", "1280 x 720", 20), 4},
      {"no current rate: first", s.selectFormatByResolution("NV12", "640 x 480", std::nullopt), 3},
      {"nearest rate", s.selectFormatByResolution("NV12", "640 x 480", 28), 6},
      {"resolution not offered", s.selectFormatByResolution("MJPG", "640 x 480", 30), std::nullopt},
      {"exact rate", s.findExactMatch("NV12", 25, "1280 x 720"), 5},
      {"rate not offered", s.findExactMatch("NV12", 60, "1280 x 720"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
}

// A main camera that the test changes; setFormat records the index and selects it, as the
// format-change path does.
class FakeMainCamera {
 public:
  // The lambdas hold a pointer to this object, so it has to stay in place and outlive whoever uses
  // the access.
  MainCameraAccess access() {
    MainCameraAccess a;
    a.read = [this]() { return value; };
    a.listen = [this](std::function<void()> onChange) {
      // The returned handle is the only owner of the callback, as `listeners` keeps a weak
      // pointer. Dropping the handle is what ends the subscription.
      auto handle = std::make_shared<std::function<void()>>(std::move(onChange));
      listeners.push_back(handle);
      return std::shared_ptr<void>(handle);
    };
    a.setFormat = [this](int index) -> QCoro::Task<> {
      // Recorded before the camera is looked at, so a request made without a camera would show up
      // too. Tests that expect an empty list rely on this.
      requested.push_back(index);
      // Two levels are tested: whether the state holds a value at all, and whether that value
      // holds a camera. Without both there is nothing to select in.
      if (value.valueOrNull() && *value.valueOrNull()) {
        CameraChanges changes;
        changes.selectedFormatIndex = index;
        publish(MainCameraValue::data(value.valueOrNull()->value().copyWith(changes)));
      }
      co_return;
    };
    return a;
  }
  void publish(MainCameraValue next) {
    // The value is replaced before the callbacks run, so a listener that calls read() gets the new
    // one.
    value = std::move(next);
    for (auto& weak : listeners) {
      // lock() skips subscriptions whose handle is gone and keeps the callback alive while it
      // runs.
      if (auto listener = weak.lock()) (*listener)();
    }
  }

  MainCameraValue value = MainCameraValue::data(std::nullopt);
  std::vector<std::weak_ptr<std::function<void()>>> listeners;
  std::vector<int> requested;
};

// `selected` is not checked against the list, which lets a test build a camera whose index points
// past the end.
CameraEntity formatCamera(std::vector<CameraFormatEntity> formats, std::optional<int> selected) {
  CameraFields fields;
  fields.deviceName = "Kovira CU81-C";
  fields.devicePath = "/dev/video0";
  fields.isInitialized = true;
  fields.isOpen = true;
  fields.formatList = std::move(formats);
  fields.selectedFormatIndex = selected;
  return CameraEntity(fields);
}

class StreamingFormatContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scope.container().overrideProvider(mainCameraAccessProvider, [this](Ref&) { return main.access(); });
  }
  void build() {
    // Calling build() again replaces the earlier panel. An ASSERT in this helper leaves only the
    // helper, not the test that called it.
    panel = std::make_unique<StreamingFormatContent>();
    panel->resize(460, 200);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
  }
  // Opens a dropdown and clicks the item with `text`.
  template <class T>
  void choose(ThemedDropdown<T>* dropdown, const QString& text) {
    QTest::mouseClick(dropdown, Qt::LeftButton);
    // The menu has to be open before its rows can be clicked.
    ASSERT_TRUE(dropdown->isMenuOpen());
    const auto& items = *dropdown->config().items;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].child.text == text) {
        // Menu rows and config items share their index. The helper returns straight after the
        // click, because the choice may give the dropdown new items and `items` must not be read
        // again.
        QTest::mouseClick(dropdown->menu()->row(static_cast<int>(i)), Qt::LeftButton);
        return;
      }
    }
    FAIL() << "no item " << text.toStdString();
  }
  template <class T>
  static std::vector<QString> texts(ThemedDropdown<T>* dropdown) {
    std::vector<QString> out;
    // A dropdown without items and one with an empty list both give an empty result.
    if (dropdown->config().items)
      for (const auto& item : *dropdown->config().items) out.push_back(*item.child.text);
    return out;
  }

  // Counted along the rows, MJPG has the indices 0 to 2 and YUY2 3 to 5. YUY2's 5 fps stands
  // before its 10 fps, so taking the first entry and taking the nearest to 30 give different
  // answers, 3 and 4.
  const std::vector<CameraFormatEntity> formats{
      fmt(1920, 1080, 30, F::mjpg), fmt(1280, 720, 60, F::mjpg),  fmt(1280, 720, 30, F::mjpg),
      fmt(1920, 1080, 5, F::yuy2),  fmt(1920, 1080, 10, F::yuy2), fmt(640, 480, 30, F::yuy2),
  };
  kvtest::RootScope scope;
  FakeMainCamera main;
  // Declared last and so destroyed first, while the fake camera and the container it uses still
  // exist.
  std::unique_ptr<StreamingFormatContent> panel;
};

TEST_F(StreamingFormatContentTest, ListsTheMainCamerasFormatsAndTheCurrentChoice) {
  main.value = MainCameraValue::data(formatCamera(formats, 0));
  build();
  EXPECT_EQ(texts(panel->formatDropdown()), (std::vector<QString>{"MJPG", "YUY2"}));
  EXPECT_EQ(panel->formatDropdown()->shownText(), "MJPG");
  EXPECT_EQ(texts(panel->resolutionDropdown()), (std::vector<QString>{"1280 x 720", "1920 x 1080"}));
  EXPECT_EQ(panel->resolutionDropdown()->shownText(), "1920 x 1080");
  // Only 30 fps is listed, since MJPG's 60 fps exists at 1280 x 720 and not at the selected 1920 x
  // 1080.
  EXPECT_EQ(texts(panel->frameRateDropdown()), (std::vector<QString>{"30 fps"}));
  EXPECT_EQ(panel->frameRateDropdown()->shownText(), "30 fps");
  EXPECT_TRUE(panel->formatDropdown()->canOpen());
  EXPECT_FALSE(panel->errorBox()->isVisible());
}

// Each step starts from the entry that the step before selected, so the order is fixed: 0, then 4,
// 3, 5 and 5 again.
TEST_F(StreamingFormatContentTest, EachChoiceAppliesTheMatchingEntryAndTheViewFollows) {
  main.value = MainCameraValue::data(formatCamera(formats, 0));
  build();
  choose(panel->formatDropdown(), "YUY2");
  ASSERT_TRUE(kvtest::waitUntil([&] { return main.requested.size() == 1; }));
  EXPECT_EQ(main.requested.back(), 4);  // 1920 x 1080 at 10 fps, nearest to 30
  // The request is recorded before the camera is published, so seeing the request does not yet
  // mean that the dropdowns have changed.
  EXPECT_TRUE(kvtest::waitUntil([&] { return panel->formatDropdown()->shownText() == "YUY2"; }));
  EXPECT_EQ(texts(panel->frameRateDropdown()), (std::vector<QString>{"10 fps", "5 fps"}));
  EXPECT_EQ(panel->frameRateDropdown()->shownText(), "10 fps");

  choose(panel->frameRateDropdown(), "5 fps");
  ASSERT_TRUE(kvtest::waitUntil([&] { return main.requested.size() == 2; }));
  EXPECT_EQ(main.requested.back(), 3);

  choose(panel->resolutionDropdown(), "640 x 480");
  ASSERT_TRUE(kvtest::waitUntil([&] { return main.requested.size() == 3; }));
  EXPECT_EQ(main.requested.back(), 5);
  // Needed before the next choice: YUY2 offers 30 fps only at 640 x 480, so until the view has
  // followed, the rate menu has no such item.
  EXPECT_TRUE(kvtest::waitUntil([&] { return panel->resolutionDropdown()->shownText() == "640 x 480"; }));

  // The entry already selected is applied again.
  choose(panel->frameRateDropdown(), "30 fps");
  ASSERT_TRUE(kvtest::waitUntil([&] { return main.requested.size() == 4; }));
  EXPECT_EQ(main.requested.back(), 5);
}

TEST_F(StreamingFormatContentTest, AFrameRateTheFormatDoesNotOfferChangesNothing) {
  main.value = MainCameraValue::data(formatCamera(formats, 0));
  build();
  // The handler is called directly because the menu lists only 30 fps. MJPG has 60 fps at 1280 x
  // 720, but the rate is matched exactly at the current resolution, so no request is made.
  panel->onFrameRateChanged(60);
  kvtest::pump(20);
  EXPECT_TRUE(main.requested.empty());
}

// Index 9 lies past the six entries, so there is no current entry. Format names come from the
// whole list and stay available, while resolutions and rates need a current entry.
TEST_F(StreamingFormatContentTest, WithoutASelectedEntryOnlyTheFormatIsOffered) {
  main.value = MainCameraValue::data(formatCamera(formats, 9));
  build();
  EXPECT_TRUE(panel->formatDropdown()->canOpen());
  EXPECT_EQ(panel->formatDropdown()->shownText(), "Select Format");
  EXPECT_FALSE(panel->resolutionDropdown()->canOpen());
  EXPECT_FALSE(panel->frameRateDropdown()->canOpen());
  EXPECT_EQ(panel->resolutionDropdown()->shownText(), "");
  choose(panel->formatDropdown(), "YUY2");
  ASSERT_TRUE(kvtest::waitUntil([&] { return main.requested.size() == 1; }));
  EXPECT_EQ(main.requested.back(), 3);  // YUY2's first entry
}

// The filter applies to format names only. The resolution and rate lists follow the selected
// entry, whatever its format.
TEST_F(StreamingFormatContentTest, BgraOnlyCameraOffersNoFormatButShowsItsEntry) {
  main.value = MainCameraValue::data(formatCamera({fmt(800, 600, 20, F::bgra)}, 0));
  build();
  EXPECT_TRUE(texts(panel->formatDropdown()).empty());
  EXPECT_FALSE(panel->formatDropdown()->canOpen());
  EXPECT_EQ(texts(panel->resolutionDropdown()), std::vector<QString>{"800 x 600"});
  EXPECT_EQ(texts(panel->frameRateDropdown()), std::vector<QString>{"20 fps"});
}

// publish() calls the panel's listener directly, so the checks here need no waiting. The loading
// state carries the previous camera, yet the format dropdown must not accept a choice.
TEST_F(StreamingFormatContentTest, LoadingAndErrorStatesOfTheMainCamera) {
  build();
  EXPECT_TRUE(texts(panel->formatDropdown()).empty());
  main.publish(MainCameraValue::loading(formatCamera(formats, 0)));
  EXPECT_TRUE(panel->formatDropdown()->look().isLoading);
  EXPECT_FALSE(static_cast<bool>(panel->formatDropdown()->config().onChanged));

  main.publish(MainCameraValue::error("CameraFailure"));
  EXPECT_TRUE(panel->errorBox()->isVisible());
  EXPECT_EQ(panel->errorText(), "CameraFailure");
  EXPECT_FALSE(panel->formatDropdown()->look().isLoading);

  main.publish(MainCameraValue::data(formatCamera(formats, 1)));
  EXPECT_FALSE(panel->errorBox()->isVisible());
  EXPECT_EQ(panel->resolutionDropdown()->shownText(), "1280 x 720");
  EXPECT_EQ(texts(panel->frameRateDropdown()), (std::vector<QString>{"60 fps", "30 fps"}));
}

TEST_F(StreamingFormatContentTest, AChoiceIsNotAppliedWhenTheMainCameraIsGoneOrLoading) {
  const MainCameraValue gone[] = {MainCameraValue::data(std::nullopt), MainCameraValue::loading(std::nullopt),
                                  MainCameraValue::error("CameraFailure")};
  for (const auto& now : gone) {
    main.value = MainCameraValue::data(formatCamera(formats, 0));
    build();
    // The camera went away and the panel has not heard of it yet.
    main.value = now;
    // The value was assigned, not published, so the panel still shows the old camera. The handler
    // has to read the main camera again before it applies a choice.
    panel->onFormatChanged("YUY2");
    kvtest::pump(20);
    // The fake records a request even without a camera, so an empty list shows that the panel
    // itself held back.
    EXPECT_TRUE(main.requested.empty());
  }
}

TEST_F(StreamingFormatContentTest, AChoiceFinishingAfterThePanelIsGoneIsHarmless) {
  main.value = MainCameraValue::data(formatCamera(formats, 0));
  build();
  panel->onFormatChanged("YUY2");
  // The panel is destroyed straight after the choice, before the loop runs again. The request for
  // entry 4 still has to arrive, so whatever runs after this point must not use the panel.
  panel.reset();
  EXPECT_TRUE(kvtest::waitUntil([&] { return main.requested == std::vector<int>{4}; }));
}

}  // namespace
}  // namespace kv
