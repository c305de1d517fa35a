/*
 * Checks what an uninstall takes and what it leaves, on real files in a throwaway home. The plan
 * tests ask UninstallPlan for its decisions about paths. The others fill a Services struct with
 * lambdas, call Uninstaller::run, take the Result from its callback and then look at the disk. A
 * TemporaryHome has to exist before anything is trashed, because it points the environment at the
 * home whose Trash the tests inspect.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

#include "InstallLayout.h"
#include "JsonFileUserDefaults.h"
#include "LoginItem.h"
#include "UninstallPlan.h"
#include "Uninstaller.h"

namespace fs = std::filesystem;

namespace {

// Makes the missing parent folders and replaces what the file held before, which installTovik
// relies on.
void touch(const fs::path& file, const std::string& text = "x") {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// Writes the two files the bundle checks below turn on: the program, and a bundle.json with the
// identifier. Another identifier makes the folder some other program's bundle.
void makeBundle(const fs::path& prefix, const std::string& identifier = "com.fennowick.Tovik") {
  touch(prefix / "bin" / "Tovik");
  touch(prefix / "share" / "tovik" / "bundle.json", "{\"CFBundleIdentifier\":\"" + identifier + "\"}");
}

// Looks at the path itself and does not follow a link. A link whose target has gone still counts
// as present, so a link left dangling by the uninstall is noticed; fs::exists would call it gone.
bool present(const fs::path& path) { return fs::symlink_status(path).type() != fs::file_type::not_found; }

// A private home whose Trash is where Qt puts trashed files.
struct TemporaryHome {
  // The order of the members matters: home is built from dir, and trash from home. The home lies
  // one level down, so tests can put an "outside" folder beside it that is still deleted with dir.
  QTemporaryDir dir;
  fs::path home = fs::path(dir.path().toStdString()) / "home";
  fs::path trash = home / ".local" / "share" / "Trash" / "files";
  TemporaryHome() {
    fs::create_directories(home);
    // Changes the environment of the whole test process and does not put it back; the next
    // TemporaryHome overwrites both values.
    qputenv("HOME", dir.path().toUtf8() + "/home");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((home / ".local" / "share").string()));
  }
  // The flag is static and stays true after a run, so without this reset it would carry over into
  // the next test.
  ~TemporaryHome() { Uninstaller::isRemoving = false; }
};

}  // namespace

TEST(UninstallPlan, TakesTheDataAndCacheFoldersThenOnlyTheUpdatesOwnFolders) {
  const fs::path tmp = "/home/me/.cache/Tovik/tmp";
  // Of the six candidates only -1 and -4 pass. "other" and "tovik-update" lack the "tovik-update-"
  // start, /elsewhere is another folder, and the path with ".." leads to
  // /var/cache/me/Tovik/tovik-update-3, outside the temporary folder. The temporary folder itself
  // is not taken either.
  const auto plan = UninstallPlan::make("/home/me", fs::path("/var/cache/me/Tovik/tmp"),
                                        {"/var/cache/me/Tovik/tmp/tovik-update-1", "/var/cache/me/Tovik/tmp/other",
                                         "/var/cache/me/Tovik/tmp/tovik-update", "/elsewhere/tovik-update-2",
                                         "/var/cache/me/Tovik/tmp/../tovik-update-3",
                                         "/var/cache/me/Tovik/tmp/tovik-update-4"});
  ASSERT_TRUE(plan.has_value());
  // The order is part of the result: data, then cache, then the update folders in the order they
  // were given.
  EXPECT_EQ(plan->items, (std::vector<fs::path>{"/home/me/.local/share/Tovik", "/home/me/.cache/Tovik",
                                                "/var/cache/me/Tovik/tmp/tovik-update-1",
                                                "/var/cache/me/Tovik/tmp/tovik-update-4"}));
}

// The plan's paths are built from the home, so a home that is empty, relative or comes down to the
// root must give no plan at all. "/home/.." is such a root once its ".." is resolved.
TEST(UninstallPlan, AnEmptyRootOrRelativeHomeStopsIt) {
  for (const char* home : {"", "/", "//", "/home/..", "relative/home"})
    EXPECT_FALSE(UninstallPlan::make(home, std::nullopt, {}).has_value()) << home;
}

// Whole path components count, after ".." is resolved: /mnt/../home/me is really /home/me,
// /mediafiles merely begins with the same letters as /media, and a folder called mnt further down
// is an ordinary one. The mount folder itself, /mnt, counts as removable.
TEST(UninstallPlan, RemovableVolumes) {
  struct Case {
    const char* path;
    bool removable;
  } cases[] = {{"/media/me/stick/Tovik", true}, {"/run/media/me/disk", true}, {"/mnt", true},
               {"/mnt/../home/me", false},     {"/mediafiles/Tovik", false}, {"/home/me/mnt/Tovik", false}};
  for (const Case& c : cases) EXPECT_EQ(UninstallPlan::onRemovableVolume(c.path), c.removable) << c.path;
}

TEST(UninstallPlan, OnlyTheUsersOwnTovikBundleInsideHomeGoes) {
  TemporaryHome t;
  const fs::path installed = t.home / ".local" / "opt" / "Tovik";
  makeBundle(installed);
  EXPECT_TRUE(UninstallPlan::isRemovableBundle(installed, t.home));

  makeBundle(t.home);  // the home folder itself looks like a bundle
  // Passing the bundle check is not enough: removing this one would take the whole home with it.
  EXPECT_FALSE(UninstallPlan::isRemovableBundle(t.home, t.home));
  const fs::path noInfo = t.home / "build";
  // A program at bin/Tovik without bundle.json is no proof of an installed copy.
  touch(noInfo / "bin" / "Tovik");
  EXPECT_FALSE(UninstallPlan::isRemovableBundle(noInfo, t.home));
  const fs::path stranger = t.home / "Other";
  makeBundle(stranger, "org.example.Other");
  EXPECT_FALSE(UninstallPlan::isRemovableBundle(stranger, t.home));
  EXPECT_FALSE(UninstallPlan::isRemovableBundle("/usr", t.home));
  const fs::path outside = fs::path(t.dir.path().toStdString()) / "outside";
  makeBundle(outside);
  EXPECT_FALSE(UninstallPlan::isRemovableBundle(outside, t.home));
  // A link inside home to a bundle outside it is judged by where it leads.
  fs::create_directory_symlink(outside, t.home / "linked");
  EXPECT_FALSE(UninstallPlan::isRemovableBundle(t.home / "linked", t.home));
  // With the root as home every absolute path would lie inside it, so the same bundle that passed
  // above must now be refused.
  EXPECT_FALSE(UninstallPlan::isRemovableBundle(installed, "/"));
}

// Runs a complete uninstall with each service filled in. Beside each kind of thing that goes lies
// something similar that must stay, so a rule that matches too widely fails here as well as one
// that matches too little.
TEST(Uninstaller, MovesOnlyTovikOwnFilesToTheTrash) {
  TemporaryHome t;
  const fs::path data = t.home / ".local" / "share" / "Tovik";
  touch(data / "Codex" / "state.json");
  touch(data / "inbox" / "notes.txt");
  const fs::path target = t.home / "Documents" / "kept.txt";
  touch(target);
  // The link inside the data folder must go as a link; following it would take the person's
  // document.
  fs::create_symlink(target, data / "inbox" / "link.txt");
  touch(t.home / ".local" / "share" / "Decoy" / "file");
  touch(t.home / ".cache" / "Tovik" / "tmp" / "tovik-update-1" / "a");
  // Lies outside ~/.cache/Tovik, so the update folder in it is found only through the
  // temporaryFolder service and does not simply go along with the cache folder.
  const fs::path temporary = t.home / "xdgcache" / "Tovik" / "tmp";
  touch(temporary / "tovik-update-9" / "b");
  // No dash after "tovik-update", so this one stays.
  touch(temporary / "tovik-updateX");
  const fs::path bundle = t.home / ".local" / "opt" / "Tovik";
  makeBundle(bundle);
  // An update killed while unpacking left its staging folder beside the copy.
  const fs::path staging = t.home / ".local" / "opt" / ".tovik-staging-Ab12Cd";
  touch(staging / "Tovik" / "bin" / "Tovik");
  // Has the staging folder's prefix but a shorter ending, "mine" against "Ab12Cd", and must be
  // left alone.
  touch(t.home / ".local" / "opt" / ".tovik-staging-mine" / "x");
  // The install's links onto PATH and into the application list go with the
  // copy.
  const fs::path pathLink = t.home / ".local" / "bin" / "Tovik";
  const fs::path entryLink = t.home / ".local" / "share" / "applications" / "io.github.tovik.Tovik.desktop";
  fs::create_directories(pathLink.parent_path());
  fs::create_directories(entryLink.parent_path());
  fs::create_symlink(bundle / "bin" / "Tovik", pathLink);
  touch(bundle / "share" / "applications" / "io.github.tovik.Tovik.desktop");
  // Relative, unlike the link onto PATH: from ~/.local/share/applications the two ".." lead to
  // ~/.local, and on to opt/Tovik. Both ways of writing a link have to be recognised as pointing
  // into the copy.
  fs::create_symlink("../../opt/Tovik/share/applications/io.github.tovik.Tovik.desktop", entryLink);
  // So do the icon's links in the theme; another program's icon stays.
  const fs::path icons = t.home / ".local" / "share" / "icons" / "hicolor";
  const fs::path iconLink = icons / "48x48" / "apps" / "io.github.tovik.Tovik.png";
  const fs::path scalableLink = icons / "scalable" / "apps" / "io.github.tovik.Tovik.svg";
  const fs::path otherIcon = icons / "48x48" / "apps" / "org.example.Other.png";
  for (const fs::path& link : {iconLink, scalableLink}) {
    // Taking the path relative to the parent of hicolor keeps "hicolor" in it. So
    // .../icons/hicolor/48x48/apps/x.png is matched by share/icons/hicolor/48x48/apps/x.png in the
    // bundle.
    const fs::path target = bundle / "share" / "icons" / link.lexically_relative(icons.parent_path());
    touch(target);
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
  }
  touch(otherIcon);
  const LoginItem login(QString::fromStdString((t.home / ".config/autostart/com.fennowick.Tovik.desktop").string()),
                        QStringLiteral("/bin/true"));
  ASSERT_EQ(login.setEnabled(true), std::nullopt);
  bool preferencesRemoved = false;
  bool removingWhenFilesWent = false;

  Uninstaller::Services services;
  // Answers at once with no problem. A string here instead of nullopt would turn up among the
  // result's problems.
  services.disconnectAndWait = [](auto done) { done(std::nullopt); };
  services.stopCompanion = [] {};
  services.removePairingKey = [] { return true; };
  services.loginItem = &login;
  services.home = t.home;
  services.temporaryFolder = [temporary] { return std::optional(temporary); };
  services.moveToTrash = [&](const fs::path& path) {
    // Samples the flag during the move, since it has to be set before the first file goes and not
    // just by the end.
    removingWhenFilesWent = Uninstaller::isRemoving;
    return Uninstaller::moveToTrash(path);
  };
  services.removePreferences = [&] { preferencesRemoved = true; };
  services.runningBundle = [bundle] { return std::optional(bundle); };

  std::optional<Uninstaller::Result> result;
  Uninstaller::run(services, [&](Uninstaller::Result r) { result = std::move(r); });
  // The services answer at once, so the result must be there as soon as run returns.
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->problems.isEmpty()) << result->problems.join(u'\n').toStdString();
  EXPECT_TRUE(result->movedApp);
  EXPECT_TRUE(removingWhenFilesWent);
  EXPECT_TRUE(preferencesRemoved);
  EXPECT_FALSE(login.isEnabled());
  for (const fs::path& gone :
       {data, t.home / ".cache" / "Tovik", temporary / "tovik-update-9", bundle, staging, pathLink, entryLink,
        iconLink, scalableLink})
    EXPECT_FALSE(present(gone)) << gone;
  for (const fs::path& kept : {target, otherIcon, t.home / ".local" / "share" / "Decoy" / "file",
                               temporary / "tovik-updateX", t.home / ".local" / "opt" / ".tovik-staging-mine" / "x"})
    EXPECT_TRUE(present(kept)) << kept;
  // The data folder, the cache folder and the bundle are all called Tovik. Finding the inbox under
  // the plain name shows that the data folder reached the Trash first.
  EXPECT_TRUE(present(t.trash / "Tovik" / "inbox" / "notes.txt"));
  EXPECT_TRUE(fs::is_symlink(t.trash / "Tovik" / "inbox" / "link.txt"));
  EXPECT_TRUE(present(t.trash / "tovik-update-9"));
  EXPECT_TRUE(present(t.trash / ".tovik-staging-Ab12Cd" / "Tovik" / "bin" / "Tovik"));
}

// The person may keep the data elsewhere and link to it. The link is what moves to the Trash; the
// folder it leads to keeps its files. The services left unset here also show that run gets by
// without them.
TEST(Uninstaller, ALinkedDataFolderGoesAsTheLink) {
  TemporaryHome t;
  const fs::path elsewhere = t.home / "Sync" / "TovikData";
  touch(elsewhere / "keep.txt");
  fs::create_directories(t.home / ".local" / "share");
  fs::create_directory_symlink(elsewhere, t.home / ".local" / "share" / "Tovik");
  Uninstaller::Services services;
  services.home = t.home;
  services.moveToTrash = &Uninstaller::moveToTrash;
  std::optional<Uninstaller::Result> result;
  Uninstaller::run(services, [&](Uninstaller::Result r) { result = std::move(r); });
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(present(t.home / ".local" / "share" / "Tovik"));
  EXPECT_TRUE(fs::is_symlink(t.trash / "Tovik"));
  EXPECT_TRUE(present(elsewhere / "keep.txt"));
  EXPECT_FALSE(result->movedApp);  // no running bundle known
}

// Makes four steps fail in one run. A failure must not stop the later steps, and the problems must
// come in the order of the steps: disconnecting, pairing key, launch at login, Trash.
TEST(Uninstaller, EveryStepRunsAndProblemsKeepTheStepsOrder) {
  TemporaryHome t;
  touch(t.home / ".local" / "share" / "Tovik" / "a");
  touch(t.home / ".cache" / "Tovik" / "b");
  // Autostart where a folder cannot be written: turning it off fails.
  const fs::path autostart = t.home / ".config" / "autostart";
  touch(autostart / "com.fennowick.Tovik.desktop", "[Desktop Entry]\nExec=x\n");
  // Deleting a file needs write permission on its folder, not on the file, so taking it from the
  // folder makes turning off fail.
  fs::permissions(autostart, fs::perms::owner_read | fs::perms::owner_exec);
  const LoginItem login(QString::fromStdString((autostart / "com.fennowick.Tovik.desktop").string()),
                        QStringLiteral("x"));
  // Root is not held back by permission bits: the entry then really goes, and that problem must
  // not be expected.
  const bool canFailUnlink = ::geteuid() != 0;
  bool companionStopped = false;
  bool preferencesRemoved = false;
  Uninstaller::Services services;
  services.disconnectAndWait = [](auto done) { done(std::string("Disconnected. Configuration cleanup needs review: x")); };
  services.stopCompanion = [&] { companionStopped = true; };
  services.removePairingKey = [] { return false; };
  services.loginItem = &login;
  services.home = t.home;
  // Refuses only .../share/Tovik, the data folder. The cache folder is also called Tovik but its
  // parent is .cache, so it counts as moved and adds no second sentence.
  services.moveToTrash = [](const fs::path& path) { return path.filename() != "Tovik" || path.parent_path().filename() != "share"; };
  services.removePreferences = [&] { preferencesRemoved = true; };
  std::optional<Uninstaller::Result> result;
  Uninstaller::run(services, [&](Uninstaller::Result r) { result = std::move(r); });
  // Given back before the first ASSERT can leave the test, so that the temporary folder can be
  // deleted.
  fs::permissions(autostart, fs::perms::owner_all);
  ASSERT_TRUE(result.has_value());
  QStringList expected{QStringLiteral("Disconnected. Configuration cleanup needs review: x"),
                       QStringLiteral("Couldn't remove the iPhone pairing key: the keyring could not be reached or is "
                                      "locked.")};
  if (canFailUnlink) expected << QStringLiteral("Couldn't turn off launch at login: Permission denied");
  expected << QStringLiteral("Couldn't move Tovik to the Trash.");
  EXPECT_EQ(result->problems, expected);
  EXPECT_TRUE(companionStopped);
  EXPECT_TRUE(preferencesRemoved);
  // The flag stays set after a run with problems too.
  EXPECT_TRUE(Uninstaller::isRemoving);
}

namespace {

// Names the desktop entry and the icons. It differs from the identifier that makeBundle writes
// into bundle.json.
const std::string appID = "io.github.tovik.Tovik";

// Tovik's files as `cmake --install` lays them out in `prefix`.
std::vector<fs::path> installTovik(const fs::path& prefix) {
  // Asked of InstallLayout and not spelled out, so the tests put the libraries in the folder the
  // layout itself names.
  const fs::path lib = prefix / InstallLayout::libraryFolder();
  const std::vector<fs::path> files{prefix / "bin/Tovik",
                                    prefix / "libexec/tovik/TovikCodexBridge",
                                    lib / "libTovikPairing.so",
                                    lib / "libTovikPairing.so.0",
                                    prefix / "share/tovik/bundle.json",
                                    prefix / "share/applications" / (appID + ".desktop"),
                                    prefix / "share/icons/hicolor/48x48/apps" / (appID + ".png"),
                                    prefix / "share/icons/hicolor/scalable/apps" / (appID + ".svg")};
  for (const fs::path& file : files) touch(file);
  // Has to follow the loop, which has just filled bundle.json with "x"; this puts the real
  // identifier in its place.
  makeBundle(prefix);
  return files;
}

// README's links into `prefix`: onto PATH, into the application list and
// the icon theme.
std::vector<fs::path> linkAsReadme(const fs::path& home, const fs::path& prefix) {
  std::vector<fs::path> links;
  const auto link = [&](const fs::path& at, const fs::path& to) {
    fs::create_directories(at.parent_path());
    fs::create_symlink(to, at);
    links.push_back(at);
  };
  link(home / ".local/bin/Tovik", prefix / "bin/Tovik");
  link(home / ".local/share/applications" / (appID + ".desktop"),
       prefix / "share/applications" / (appID + ".desktop"));
  for (const char* size : {"48x48/apps/", "scalable/apps/"}) {
    // The size folder decides the ending: "48x48/apps/" gives a .png and "scalable/apps/" an .svg.
    // The same relative path then serves for the link and for its target.
    const std::string icon = size + appID + (std::string(size).starts_with("48") ? ".png" : ".svg");
    link(home / ".local/share/icons/hicolor" / icon, prefix / "share/icons/hicolor" / icon);
  }
  return links;
}

// A build folder as scripts/build makes it: the program and the helper
// each in its own folder, among much else.
struct BuildTree {
  // Has neither a bin folder nor a bundle.json, so it cannot be recognised as an installed copy.
  fs::path root, program, helper;
  explicit BuildTree(const fs::path& at)
      : root(at), program(at / "Tovik/Tovik"), helper(at / "TovikCodexBridge/TovikCodexBridge") {
    for (const fs::path& file : {program, helper, at / "CMakeCache.txt", at / "TovikPairing/libTovikPairing.so"})
      touch(file);
  }
};

// Other programs' files in a prefix Tovik shares.
std::vector<fs::path> installOthers(const fs::path& prefix) {
  // Each one lies in a folder that also gets a file of Tovik's, so naming or removing that whole
  // folder would hit another program.
  const std::vector<fs::path> files{prefix / "bin/other", prefix / InstallLayout::libraryFolder() / "libother.so",
                                    prefix / "share/applications/org.example.Other.desktop",
                                    prefix / "share/icons/hicolor/48x48/apps/org.example.Other.png"};
  for (const fs::path& file : files) touch(file);
  return files;
}

QStringList named(const std::vector<fs::path>& paths) {
  QStringList names;
  for (const fs::path& path : paths) names << QString::fromStdString(path.string());
  return names;
}

}  // namespace

// Whichever copy runs the removal, every installed copy in the home folder
// goes with its links; what stays is named path by path, never as a folder
// that holds more than Tovik.
TEST(Uninstaller, TheClosingMessageNamesOnlyWhatIsTovikAndEveryInstalledCopyInTheHomeGoes) {
  // Expected only when a project was connected; the one case with projectConnected set has this
  // line.
  const QString restart =
      QStringLiteral("Restart any Codex session that is still open, so that it stops calling Tovik's hooks.");
  // The paths follow on lines of their own within the same string, so the whole list is one
  // closing line.
  const QString finish = QStringLiteral("Remove what is left of Tovik yourself to finish:\n");
  struct Setup {
    std::optional<fs::path> running;  // the running copy's prefix
    // The program and helper of the running copy. For a build tree, the closing message names
    // exactly these two.
    std::vector<fs::path> runningFiles;
    std::vector<fs::path> gone, stay;
    QStringList lines;
  };
  struct Case {
    const char* name;
    bool projectConnected;
    // Builds the files of one case in a fresh home and returns what to expect of them. readme is
    // the prefix ~/.local/opt/Tovik and outside is a folder beside the home; neither exists until
    // arrange creates something in it.
    std::function<Setup(TemporaryHome&, fs::path readme, fs::path outside)> arrange;
  } cases[] = {
      {"README's install runs, a project was connected", true,
       [&](TemporaryHome& t, fs::path readme, fs::path) {
         Setup s{readme, {readme / "bin/Tovik", readme / "libexec/tovik/TovikCodexBridge"}};
         installTovik(readme);
         s.gone = linkAsReadme(t.home, readme);
         s.gone.push_back(readme);
         s.lines = {restart};
         return s;
       }},
      {"a prefix under /usr/local", false,
       [&](TemporaryHome& t, fs::path, fs::path outside) {
         // Outside the home nothing is removed, only named. libexec/tovik and share/tovik are
         // Tovik's alone and are named as folders; in bin, the library folder and the shared icon
         // folders other programs have files too, so there each file is named.
         const fs::path prefix = outside / "usr/local";
         Setup s{prefix, {prefix / "bin/Tovik", prefix / "libexec/tovik/TovikCodexBridge"}};
         std::vector<fs::path> own = installTovik(prefix);
         s.stay = installOthers(prefix);
         s.stay.insert(s.stay.end(), own.begin(), own.end());
         // Lies in the home, but its target stays, so the link stays as well and is named last.
         const fs::path link = t.home / ".local/bin/Tovik";
         fs::create_directories(link.parent_path());
         fs::create_symlink(prefix / "bin/Tovik", link);
         const fs::path lib = prefix / InstallLayout::libraryFolder();
         s.lines = {finish + named({prefix / "bin/Tovik", prefix / "libexec/tovik", lib / "libTovikPairing.so",
                                    lib / "libTovikPairing.so.0", prefix / "share/tovik",
                                    prefix / "share/applications" / (appID + ".desktop"),
                                    prefix / "share/icons/hicolor/48x48/apps" / (appID + ".png"),
                                    prefix / "share/icons/hicolor/scalable/apps" / (appID + ".svg"), link})
                                 .join(u'\n')};
         return s;
       }},
      {"~/.local as the prefix, shared with other programs", false,
       [&](TemporaryHome& t, fs::path, fs::path) {
         // Inside the home and yet not removable as a copy, since other programs share the prefix.
         // The installed share/tovik has to stay although the data folder share/Tovik beside it is
         // one the plan takes; the names differ only in case.
         const fs::path prefix = t.home / ".local";
         Setup s{prefix, {prefix / "bin/Tovik", prefix / "libexec/tovik/TovikCodexBridge"}};
         s.stay = installTovik(prefix);
         for (fs::path& other : installOthers(prefix)) s.stay.push_back(other);
         const fs::path lib = prefix / InstallLayout::libraryFolder();
         s.lines = {finish + named({prefix / "bin/Tovik", prefix / "libexec/tovik", lib / "libTovikPairing.so",
                                    lib / "libTovikPairing.so.0", prefix / "share/tovik",
                                    prefix / "share/applications" / (appID + ".desktop"),
                                    prefix / "share/icons/hicolor/48x48/apps" / (appID + ".png"),
                                    prefix / "share/icons/hicolor/scalable/apps" / (appID + ".svg")})
                                 .join(u'\n')};
         return s;
       }},
      {"a build tree", false,
       [&](TemporaryHome& t, fs::path, fs::path) {
         // Only the two programs are named. The build folder also holds CMakeCache.txt and more,
         // so it must not be named as a whole.
         const BuildTree build(t.home / "src/tovik/build");
         Setup s{build.root, {build.program, build.helper}};
         s.stay = {build.root / "CMakeCache.txt", build.program, build.helper};
         s.lines = {finish + named({build.program, build.helper}).join(u'\n')};
         return s;
       }},
      {"a build tree beside README's install with its links", false,
       [&](TemporaryHome& t, fs::path readme, fs::path) {
         // The running copy is the build tree, yet the installed copy and its links go too; only
         // the build's two programs are left to name.
         const BuildTree build(t.home / "src/tovik/build");
         Setup s{build.root, {build.program, build.helper}};
         installTovik(readme);
         s.gone = linkAsReadme(t.home, readme);
         s.gone.push_back(readme);
         s.stay = {build.root / "CMakeCache.txt", build.program, build.helper};
         s.lines = {finish + named({build.program, build.helper}).join(u'\n')};
         return s;
       }},
      {"a folder of Tovik's alone outside the home, with a link", false,
       [&](TemporaryHome& t, fs::path, fs::path outside) {
         // Nothing but Tovik's files lie in this folder, so it is named as one path instead of
         // file by file, followed by the link that leads to it.
         const fs::path copy = outside / "stick/Tovik";
         Setup s{copy, {copy / "bin/Tovik", copy / "libexec/tovik/TovikCodexBridge"}};
         s.stay = installTovik(copy);
         const fs::path link = t.home / ".local/bin/Tovik";
         fs::create_directories(link.parent_path());
         fs::create_symlink(copy / "bin/Tovik", link);
         s.stay.push_back(link);
         s.lines = {finish + named({copy, link}).join(u'\n')};
         return s;
       }},
      {"the running copy is not known", false,
       [&](TemporaryHome&, fs::path, fs::path) {
         // With running left empty there is no path to name, and a general sentence takes the
         // place of the list.
         Setup s;
         s.lines = {QStringLiteral(
             "Tovik could not tell which folder it runs from. Remove that copy yourself to finish.")};
         return s;
       }},
      {"the preferences' folder holds only copies kept aside of a damaged file", false,
       [&](TemporaryHome& t, fs::path readme, fs::path) {
         Setup s{readme, {readme / "bin/Tovik"}};
         installTovik(readme);
         const fs::path config = t.home / ".config/Tovik";
         // Both forms of the name, with and without the trailing -2, are recognised. With them and
         // defaults.json gone the folder is empty, so it goes as well.
         touch(config / "defaults.json.corrupt-20261201-101112", "{");
         touch(config / "defaults.json.corrupt-20261201-101112-2", "{\"a\":");
         s.gone = {readme, config};
         return s;
       }},
      {"the preferences' folder also holds a file of the person's", false,
       [&](TemporaryHome& t, fs::path readme, fs::path) {
         Setup s{readme, {readme / "bin/Tovik"}};
         installTovik(readme);
         const fs::path config = t.home / ".config/Tovik";
         touch(config / "defaults.json.corrupt-20261201-101112", "{");
         // Begins like the copies kept aside, but "notes.txt" is not a time stamp. It stays, and
         // keeps the folder in place with it.
         touch(config / "defaults.json.corrupt-notes.txt");
         s.gone = {readme, config / "defaults.json.corrupt-20261201-101112", config / "defaults.json"};
         s.stay = {config / "defaults.json.corrupt-notes.txt"};
         return s;
       }},
  };
  for (const Case& c : cases) {
    TemporaryHome t;
    const fs::path outside = fs::path(t.dir.path().toStdString()) / "outside";
    const Setup s = c.arrange(t, t.home / ".local/opt/Tovik", outside);
    // Writes a real defaults.json in each case, so that removing the preferences has a file to
    // work on.
    JsonFileUserDefaults preferences((t.home / ".config/Tovik/defaults.json").string());
    preferences.set("soundEnabled", false);
    ASSERT_TRUE(preferences.flush()) << c.name;
    Uninstaller::Services services;
    services.home = t.home;
    services.moveToTrash = &Uninstaller::moveToTrash;
    services.removePreferences = [&] { preferences.removeFileAndStopWriting(); };
    services.runningBundle = [&] { return s.running; };
    services.runningFiles = [&] { return s.runningFiles; };
    services.projectConnected = [&] { return c.projectConnected; };
    std::optional<Uninstaller::Result> result;
    Uninstaller::run(services, [&](Uninstaller::Result r) { result = std::move(r); });
    ASSERT_TRUE(result.has_value()) << c.name;
    // Files left for the person to remove are not problems; they appear only in the closing lines.
    EXPECT_TRUE(result->problems.isEmpty()) << c.name << ": " << result->problems.join(u'\n').toStdString();
    EXPECT_EQ(Uninstaller::closingLines(*result).join(u'\n').toStdString(), s.lines.join(u'\n').toStdString())
        << c.name;
    for (const fs::path& path : s.gone) EXPECT_FALSE(present(path)) << c.name << ": " << path;
    // README's copy went to the person's Trash, also from a home without
    // ~/.local/share.
    if (std::find(s.gone.begin(), s.gone.end(), t.home / ".local/opt/Tovik") != s.gone.end()) {
      bool trashed = false;
      // Without a Trash folder the iterator sets the error and the loop is skipped, so the test
      // fails on trashed and does not throw.
      std::error_code error;
      // Searches each entry for bundle.json, because the copy may have been given another name in
      // the Trash if "Tovik" was taken.
      for (fs::directory_iterator it(t.trash, error), end; !error && it != end; it.increment(error))
        trashed |= present(it->path() / "share/tovik/bundle.json");
      EXPECT_TRUE(trashed) << c.name;
    }
    for (const fs::path& path : s.stay) EXPECT_TRUE(present(path)) << c.name << ": " << path;
  }
}

// The links go although the copy itself could not be moved. What is left is then reported as a
// single path, the copy's folder, and movedApp stays false.
TEST(Uninstaller, ACopyTheTrashRefusesIsNamedAfterItsLinksWent) {
  TemporaryHome t;
  const fs::path copy = t.home / ".local/opt/Tovik";
  installTovik(copy);
  const std::vector<fs::path> links = linkAsReadme(t.home, copy);
  Uninstaller::Services services;
  services.home = t.home;
  // Refuses the copy alone; whatever else run hands over really goes to the Trash.
  services.moveToTrash = [&](const fs::path& path) { return path != copy && Uninstaller::moveToTrash(path); };
  services.runningBundle = [&] { return std::optional(copy); };
  std::optional<Uninstaller::Result> result;
  Uninstaller::run(services, [&](Uninstaller::Result r) { result = std::move(r); });
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->movedApp);
  EXPECT_EQ(result->kept, named({copy}));
  EXPECT_TRUE(present(copy / "bin/Tovik"));
  for (const fs::path& link : links) EXPECT_FALSE(present(link)) << link;
}
