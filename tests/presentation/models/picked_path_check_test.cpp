/*
 * Checks the message for a picked path that can no longer serve its purpose. The single test
 * builds real folders, links, a link loop and a named pipe, then runs one table of cases in each
 * locale at hand. The mode decides what is examined: the folder itself, the folder around a file
 * to be saved, or the file. The write block made for some cases is lifted at the end, while the
 * temporary directory still exists.
 */
#include "presentation/models/picked_path_check.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "support/process_locale.h"
#include "support/unwritable_folder.h"

namespace kv {
namespace {

// Gives a missing problem a visible text, so that a failed comparison prints (none) and an empty
// message is not mistaken for no problem.
std::string problemText(const std::optional<QString>& problem) { return problem ? problem->toStdString() : "(none)"; }

// A path that stands where the picker showed something else, and what the picker then says: the
// real reason, in English whatever the locale, as the rest of the window.
TEST(PickedPathCheckTest, NamesWhyAPickedPathCannotBeUsed) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path();
  ASSERT_TRUE(QDir(root).mkpath("folder"));
  {
    // The inner scope closes the file; only its existence matters, so it stays empty.
    QFile file(root + "/file.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // The target comes first and need not exist yet, so this link can point to loop_a before it is
  // made. With the next line each link leads to the other, and following either one never ends.
  ASSERT_TRUE(QFile::link(root + "/loop_b", root + "/loop_a"));
  ASSERT_TRUE(QFile::link(root + "/loop_a", root + "/loop_b"));
  ASSERT_TRUE(QFile::link(root + "/file.json", root + "/link.json"));
  // A plain open for reading would wait here until a writer came, so a check that simply opened
  // the path would hang the test.
  ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe.json").constData(), 0600), 0);

  struct Case {
    const char* what;
    FilePickerMode mode;
    QString path;
    std::optional<QString> problem;
  };
  const QString file = root + "/file.json";
  const QString loop = root + "/loop_a";
  // In save mode the message names the folder and not the new file: root/gone/new.json reports
  // root/gone. The words "no longer exists" are kept for paths where nothing is found; the other
  // cases here give the path followed by the reason.
  std::vector<Case> cases = {
      {"a folder", FilePickerMode::selectDirectory, root + "/folder", std::nullopt},
      {"a folder gone", FilePickerMode::selectDirectory, root + "/gone", "Folder no longer exists: " + root + "/gone"},
      {"a folder that is a file now", FilePickerMode::selectDirectory, file,
       "Cannot use folder " + file + ": Not a directory"},
      {"a folder below a file", FilePickerMode::selectDirectory, file + "/inner",
       "Cannot use folder " + file + "/inner: Not a directory"},
      {"a folder that is a link loop now", FilePickerMode::selectDirectory, loop,
       "Cannot use folder " + loop + ": Too many levels of symbolic links"},
      {"a save folder", FilePickerMode::saveFile, root + "/folder/new.json", std::nullopt},
      {"a save folder gone", FilePickerMode::saveFile, root + "/gone/new.json",
       "Folder no longer exists: " + root + "/gone"},
      {"a save folder that is a file now", FilePickerMode::saveFile, file + "/new.json",
       "Cannot use folder " + file + ": Not a directory"},
      {"a save folder that is a link loop now", FilePickerMode::saveFile, loop + "/new.json",
       "Cannot use folder " + loop + ": Too many levels of symbolic links"},
      {"a file", FilePickerMode::selectFile, file, std::nullopt},
      {"a link to a file", FilePickerMode::selectFile, root + "/link.json", std::nullopt},
      {"a file gone", FilePickerMode::selectFile, root + "/gone.json", "File no longer exists: " + root + "/gone.json"},
      {"a file that is a folder now", FilePickerMode::selectFile, root + "/folder",
       "Cannot use file " + root + "/folder: Is a directory"},
      {"a file that is a link loop now", FilePickerMode::selectFile, loop,
       "Cannot use file " + loop + ": Too many levels of symbolic links"},
      {"a file that is a FIFO now", FilePickerMode::selectFile, root + "/pipe.json",
       "Cannot use file " + root + "/pipe.json: Not a regular file (a named pipe)"},
  };
  // These cases join the table only if such a folder can be made; a privileged user, for example,
  // can write despite the permission bits. The expected reason comes from the helper, not from a
  // fixed text.
  if (auto locked = kvtest::unwritableFolder(root)) {
    const QString problem = "Cannot write to folder " + locked->path + ": " + locked->reason;
    cases.push_back({"a folder that takes no file", FilePickerMode::selectDirectory, locked->path, problem});
    cases.push_back(
        {"a save folder that takes no file", FilePickerMode::saveFile, locked->path + "/new.json", problem});
  }

  // The C locale is used on all machines, the second one only where it is installed. System error
  // texts can follow the locale, so the same English messages are expected under both.
  std::vector<const char*> locales{"C"};
  if (kvtest::localeInstalled(kvtest::kCommaDecimalLocale)) locales.push_back(kvtest::kCommaDecimalLocale);
  for (const char* locale : locales) {
    kvtest::ScopedProcessLocale scoped(locale);
    // If the locale were not in force, the pass would go through without testing what it claims
    // to.
    ASSERT_TRUE(scoped.active()) << locale;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(locale) + ": " + c.what);
      EXPECT_EQ(problemText(pickedPathProblem(c.mode, c.path)), problemText(c.problem));
    }
  }
  // Lifts the write block before the temporary directory is removed, so that it cannot hinder the
  // clean-up.
  kvtest::allowWriting(root);
  // The write checks left nothing behind.
  EXPECT_EQ(QDir(root + "/folder").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

}  // namespace
}  // namespace kv
