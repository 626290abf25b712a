// Tab in the real window goes as the screen reads, whatever order the parts were made in: the
// columns from left to right, each from its top down and each row from the left; a stop that Tab
// reaches in a column is scrolled whole into the column's view with its focus mark, forwards and
// backwards, also when the keyboard jumps back to the column's top. One run per process.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/utils/asset_paths.h"
#include "features/firmware_management/presentation/widgets/firmware_information_content.h"
#include "features/property_controls/presentation/widgets/control_mode_content.h"
#include "presentation/widgets/buttons/interactive_button.h"
#include "presentation/widgets/buttons/themed_text_button.h"
#include "presentation/widgets/common/focus_mark_ring.h"
#include "presentation/widgets/content/file_content.h"
#include "presentation/widgets/layout/control_mode_default_button.h"
#include "presentation/widgets/layout/layout_column.h"
#include "presentation/widgets/layout/layout_section.h"
#include "presentation/widgets/layout/tab_buttons.h"
#include "support/app_test_fixture.h"
#include "support/event_loop.h"
#include "support/file_bytes.h"
#include "support/local_http_server.h"
#include "support/offline_catalogue_server.h"

namespace kv {
namespace {

using kvtest::LocalHttpServer;

constexpr const char* kTabOrderCamera = "/dev/video0";

// The scroll area of the layout column that holds `widget`, or none.
QScrollArea* scrollingColumnOf(const QWidget* widget) {
  for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
    auto* scroll = qobject_cast<QScrollArea*>(up);
    if (scroll && qobject_cast<LayoutColumn*>(scroll->parentWidget())) return scroll;
  }
  return nullptr;
}

QRect onScreen(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

std::string stopName(const QWidget* widget) {
  std::string name = widget->metaObject()->className();
  if (auto* text = qobject_cast<const ThemedTextButton*>(widget))
    name += " \"" + text->config().text.toStdString() + "\"";
  return name;
}

class WindowTabOrderTest : public kvtest::AppTestFixture {
 protected:
  void SetUp() override {
    AppTestFixture::SetUp();
    // The application's own catalogues, served on this machine, so that the firmware rows offer
    // their Update buttons.
    ASSERT_TRUE(kvtest::serveOfflineCatalogues(server));
    savedServer = qgetenv("KOVIRA_DOWNLOAD_SERVER");
    qputenv("KOVIRA_DOWNLOAD_SERVER", QByteArray::fromStdString(server.url()));
  }
  void TearDown() override {
    qputenv("KOVIRA_DOWNLOAD_SERVER", savedServer);
    AppTestFixture::TearDown();
  }

  // Presses `key` where the keyboard is, as a person does, and lets the window follow.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : static_cast<QWidget*>(window), key, modifiers);
    kvtest::settle();
  }

  // The focus mark of the keyboard's stop now, on the screen: the ring around it, or the stop itself,
  // which draws its mark inside its edges.
  QRect markOnScreen(QWidget* stop) const {
    for (auto* ring : window->findChildren<FocusMarkRing*>()) {
      if (ring->isVisible()) return onScreen(ring);
    }
    return onScreen(stop);
  }

  // Goes once round the window with Tab (Shift+Tab with `backwards`) from `start`, and gives the
  // stops in the order reached. Each stop in a column shows whole, with its mark, in the column's
  // view.
  std::vector<QWidget*> goRound(QWidget* start, bool backwards, const std::string& lap) {
    SCOPED_TRACE(lap);
    start->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> stops{start};
    for (int i = 0; i < 400; ++i) {
      press(Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
      QWidget* now = QApplication::focusWidget();
      if (!now) {
        ADD_FAILURE() << "Tab left the window";
        return stops;
      }
      if (now == start) return stops;
      if (QScrollArea* column = scrollingColumnOf(now)) {
        const QRect view = onScreen(column->viewport());
        const QRect mark = markOnScreen(now);
        EXPECT_TRUE(view.contains(mark)) << "the mark of " << stopName(now) << " at " << mark.x() - view.x() << ","
                                         << mark.y() - view.y() << " " << mark.width() << " x " << mark.height()
                                         << " is cut by the column's view of " << view.width() << " x "
                                         << view.height();
      }
      stops.push_back(now);
    }
    ADD_FAILURE() << "Tab did not come round";
    return stops;
  }

  // The stops in each column follow the screen: a stop after another lies below it, or beside it
  // on its right, or inside it; the columns come one after the other from the left.
  static void expectScreenOrder(const std::vector<QWidget*>& stops) {
    std::vector<QScrollArea*> columns;
    for (size_t i = 0; i < stops.size(); ++i) {
      QScrollArea* column = scrollingColumnOf(stops[i]);
      if (!column) continue;
      if (columns.empty() || columns.back() != column) {
        EXPECT_TRUE(std::find(columns.begin(), columns.end(), column) == columns.end())
            << "Tab came back to a column at " << stopName(stops[i]);
        if (!columns.empty()) {
          EXPECT_LT(onScreen(columns.back()).x(), onScreen(column).x())
              << "a column on the left after one on the right";
        }
        columns.push_back(column);
        continue;
      }
      QWidget* before = stops[i - 1];
      QWidget* after = stops[i];
      QWidget* inside = column->widget();
      const QRect a(before->mapTo(inside, QPoint(0, 0)), before->size());
      const QRect b(after->mapTo(inside, QPoint(0, 0)), after->size());
      const bool beside = b.top() <= a.bottom() && a.top() <= b.bottom();
      const bool ok = before->isAncestorOf(after) || (beside ? b.left() > a.left() : b.top() > a.bottom());
      EXPECT_TRUE(ok) << stopName(after) << " at " << b.x() << "," << b.y() << " comes after " << stopName(before)
                      << " at " << a.x() << "," << a.y();
    }
  }

  // Where the first stop inside `part` comes in `stops`.
  static ptrdiff_t firstIn(const std::vector<QWidget*>& stops, const QWidget* part) {
    const auto found =
        std::find_if(stops.begin(), stops.end(), [&](QWidget* w) { return w == part || part->isAncestorOf(w); });
    EXPECT_NE(found, stops.end()) << "Tab never reaches a " << part->metaObject()->className();
    return found - stops.begin();
  }

  LayoutSection* shownSection(SectionType type) const {
    for (auto* section : window->findChildren<LayoutSection*>()) {
      if (section->section() == type && section->isVisible()) return section;
    }
    return nullptr;
  }

  LocalHttpServer server;
  QByteArray savedServer;
};

TEST_F(WindowTabOrderTest, TabFollowsTheScreenAndShowsEachStopWholeInItsColumn) {
  // Small enough that both tabs' columns scroll.
  start(QSize(1280, 720));
  if (HasFatalFailure()) return;
  chooseReadyCamera(kTabOrderCamera);
  if (HasFatalFailure()) return;
  TabButtons* tabs = homeScreen()->tabButtons();

  // The Settings tab, once the Control Mode section shows the camera's ISP sections (eHDR and
  // Exposure are made after the others, once their modes are read) and its Default button.
  LayoutSection* controlMode = shownSection(SectionType::controlMode);
  ASSERT_NE(controlMode, nullptr);
  auto* content = controlMode->findChild<ControlModeContent*>();
  ASSERT_NE(content, nullptr);
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        if (content->view() != ControlModeContent::View::isp || content->sections().size() != 5) return false;
        for (QWidget* section : content->sections()) {
          if (!section->isVisible() || section->findChildren<QWidget*>().empty()) return false;
        }
        return true;
      },
      20000));
  auto* reset = controlMode->findChild<ControlModeDefaultButton*>();
  ASSERT_NE(reset, nullptr);
  ASSERT_TRUE(kvtest::settle());

  const std::vector<QWidget*> settings = goRound(tabs->button(TabType::settings), false, "Settings, forwards");
  expectScreenOrder(settings);
  // The sections in their order on the screen: White Balance, eHDR, Exposure, Image Adjust,
  // Region of Interest.
  std::vector<ptrdiff_t> sectionStops;
  for (QWidget* section : content->sections()) sectionStops.push_back(firstIn(settings, section));
  EXPECT_TRUE(std::is_sorted(sectionStops.begin(), sectionStops.end()));
  EXPECT_LT(firstIn(settings, reset), firstIn(settings, controlMode->expandButton()))
      << "Default comes before the collapse button on its right";
  // A second round starts from columns scrolled down: Tab goes back up to their top stops.
  EXPECT_EQ(goRound(tabs->button(TabType::settings), false, "Settings, forwards again"), settings);
  std::vector<QWidget*> backwards = goRound(tabs->button(TabType::settings), true, "Settings, backwards");
  std::reverse(backwards.begin() + 1, backwards.end());
  EXPECT_EQ(backwards, settings);

  // The Tools tab, once the firmware rows offer their Update buttons.
  QTest::mouseClick(tabs->button(TabType::tools), Qt::LeftButton);
  FirmwareInformationContent* firmware = nullptr;
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        firmware = shown<FirmwareInformationContent>();
        if (!firmware || firmware->rows().empty()) return false;
        for (FirmwareRowView* row : firmware->rows()) {
          if (!row->updateButton()->isVisible() || !row->updateButton()->isButtonEnabled()) return false;
        }
        return true;
      },
      20000));
  auto* files = shown<FileContent>();
  ASSERT_NE(files, nullptr);
  ASSERT_TRUE(kvtest::settle());
  const std::vector<QWidget*> tools = goRound(tabs->button(TabType::tools), false, "Tools, forwards");
  expectScreenOrder(tools);
  EXPECT_LT(firstIn(tools, firmware->rows().back()->updateButton()), firstIn(tools, files->buttons().front()))
      << "the firmware rows' Update buttons come before the File rows below them";
  EXPECT_EQ(goRound(tabs->button(TabType::tools), false, "Tools, forwards again"), tools);
  backwards = goRound(tabs->button(TabType::tools), true, "Tools, backwards");
  std::reverse(backwards.begin() + 1, backwards.end());
  EXPECT_EQ(backwards, tools);
}

}  // namespace
}  // namespace kv
