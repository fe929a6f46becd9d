/*
 * Lists every entry once in two X-macro tables and declares, from those same tables, one static
 * accessor per entry on LocalizedStrings. The source expands the tables again into the definitions
 * and the entries table, so all three agree in number and order. Accessors return references to
 * strings built on first read and then kept. format fills their placeholders with caller values,
 * and notSaved and notRead pick a title among existing accessors. Entries with the same key and
 * comment, such as reset and resetConfirm, always get the same translation.
 */
#pragma once

// Every user-visible text of the menus, the settings window, the onboarding window, the item context menu and the
// dialogs. Each entry's key is its English text: the text is looked up with Qt's translation system (context
// "LocalizedStrings", the entry's comment as disambiguation) in the main bundle's translation for the user's
// languages, and the key itself shows wherever no translation exists. An entry is built the first time it is read
// (from any thread, once) and then kept, so a change of language shows at the next start. "Reset" and "Import" are two entries each (a pane's button and its dialog's button).

#include <QString>
#include <QStringList>

#include <span>

// X(accessor, English key). The keys are exact: "\n" is one line feed, "\u2026" one ellipsis character.
#define QUILLSPAN_LOCALIZED_STRINGS(X)                                                                             \
    X(ok, "Ok")                                                                                                    \
    X(cancel, "Cancel")                                                                                            \
    X(continueButton, "Continue")                                                                                  \
    X(settings, "Settings")                                                                                        \
    X(general, "General")                                                                                          \
    X(layout, "Layout")                                                                                            \
    X(shortcuts, "Shortcuts")                                                                                      \
    X(hiddenApps, "Hidden Apps")                                                                                   \
    X(about, "About")                                                                                              \
    X(launchAtLogin, "Launch at Login")                                                                            \
    X(launchInFullscreenMode, "Launch in Full-screen Mode")                                                        \
    X(pageSwipeDistanceThreshold, "Page Swipe Distance Threshold")                                                 \
    X(pixelsFormat, "%d px")                                                                                       \
    X(pinchGesture, "Pinch Gesture")                                                                               \
    X(pinchToShowHide, "Pinch to show/hide")                                                                       \
    X(disabled, "Disabled")                                                                                        \
    X(threeFingers, "3 Fingers")                                                                                   \
    X(fourFingers, "4 Fingers")                                                                                    \
    X(fiveFingers, "5 Fingers")                                                                                    \
    X(hotCorner, "Hot Corner")                                                                                     \
    X(screenCorners, "Screen Corners")                                                                             \
    X(accessibilityPermission, "Accessibility Permission")                                                         \
    X(notGranted, "Not Granted")                                                                                   \
    X(openSettings, "Open Settings\u2026")                                                                         \
    X(checkForUpdates, "Check for Updates")                                                                        \
    X(showHideShortcut, "Show/Hide Quillspan")                                                                     \
    X(nextPage, "Next Page")                                                                                       \
    X(previousPage, "Previous Page")                                                                               \
    X(selectLayout, "Select Layout")                                                                               \
    X(reset, "Reset")                                                                                              \
    X(resetDescription, "Reset all app layouts and positions")                                                     \
    X(importButton, "Import")                                                                                      \
    X(importDescription, "Import layout from macOS Launchpad database")                                            \
    X(resetLayout, "Reset Layout")                                                                                 \
    X(resetLayoutMessage, "This will reset all app layouts and positions. Continue?")                              \
    X(resetConfirm, "Reset")                                                                                       \
    X(resetSuccessful, "Reset Successful")                                                                         \
    X(layoutReinitialized, "Layout has been reinitialized")                                                        \
    X(resetFailed, "Reset Failed")                                                                                 \
    X(importMacOSLayout, "Import macOS Layout")                                                                    \
    X(importLayoutMessage,                                                                                         \
      "This will import layout from system Launchpad database and overwrite current layout. Continue?")            \
    X(importConfirm, "Import")                                                                                     \
    X(importSuccessful, "Import Successful")                                                                       \
    X(layoutImportedFromSystem, "Layout imported from system")                                                     \
    X(importFailed, "Import Failed")                                                                               \
    X(showHiddenAppsInSearchResults, "Show Hidden Apps in Search Results")                                         \
    X(hiddenAppsDescription, "Hidden apps are removed from Quillspan. Show an app to add it back to the last page.") \
    X(noHiddenApps, "No hidden apps")                                                                              \
    X(show, "Show")                                                                                                \
    X(unknown, "Unknown")                                                                                          \
    X(help, "Help")                                                                                                \
    X(quit, "Quit")                                                                                                \
    X(open, "Open")                                                                                                \
    X(revealInFinder, "Reveal in Finder")                                                                          \
    X(hide, "Hide")                                                                                                \
    X(deleteItem, "Delete")                                                                                        \
    X(deleteAppQuestion, "Delete %@?")                                                                             \
    X(deleteAppWarning, "The app will be permanently deleted from disk. This action cannot be undone.")            \
    X(deleteFailed, "Delete Failed")                                                                               \
    X(couldNotDeleteApp, "Could not delete %@.\n%@")                                                               \
    X(appCouldNotBeDeleted, "The app could not be deleted.")                                                       \
    X(appCouldNotBeVerified, "The app could not be verified on disk.")                                             \
    X(layoutNotSaved, "Layout Not Saved")                                                                          \
    X(appDeletedLayoutNotSaved, "%@ was deleted, but Quillspan could not save the updated layout.\n%@")            \
    X(settingsNotSaved, "Settings Not Saved")                                                                      \
    X(layoutAndSettingsNotSaved, "Layout and Settings Not Saved")                                                  \
    X(settingsNotRead, "Settings Not Read")                                                                        \
    X(layoutNotSavedSettingsNotRead, "Layout Not Saved, Settings Not Read")                                        \
    X(savesFailing, "%@\nQuillspan keeps trying to save your changes.")                                           \
    X(settingsNotWrittenOver,                                                                                      \
      "%@\nUntil Quillspan can read this file, it shows the default settings and writes nothing over it; your "    \
      "changes are saved once it can.")                                                                            \
    X(layoutNotRead, "Layout Not Read")                                                                            \
    X(layoutKeptAside, "The saved layout could not be read and was kept as \"%@\".")                               \
    X(layoutFileKeptAside, "Layout File Kept Aside")                                                               \
    X(replacedLayoutKeptAside,                                                                                     \
      "A layout found in place of the one shown was kept whole as \"%@\"; it can be put back in its place.")     \
    X(layoutAndSettingsNotRead, "Layout and Settings Not Read")                                                    \
    X(settingsKeptAside, "The saved settings were damaged and were kept as \"%@\".")                               \
    X(layoutLostAtQuit,                                                                                            \
      "Quillspan could not save the layout as it quit: changes since the last successful save are lost.\n%@")     \
    X(settingsLostAtQuit,                                                                                          \
      "Quillspan could not save the settings as it quit: changes since the last successful save are lost.\n%@")   \
    X(systemAppNotSupported, "System App Not Supported")                                                           \
    X(systemAppsCannotBeDeleted, "System apps cannot be deleted.")                                                 \
    X(appNotFound, "App Not Found")                                                                                \
    X(appCouldNotBeLocated, "The app could not be located on disk.")                                               \
    X(promotion, "Promotion")                                                                                      \
    X(uninstallPromotion, "Completely uninstall apps and leftover files")                                          \
    X(getBriskOnAppStore, "Get Zentrova Brisk on the Mac App Store")                                               \
    X(view, "View")                                                                                                \
    X(doNotShowBannerAgain, "Do not show this banner again")                                                       \
    X(welcomeTo, "Welcome to %@")                                                                                  \
    X(welcomeSubtitle, "A brand new app launching experience\nMake your workflow more efficient")                  \
    X(start, "Start")                                                                                              \
    X(powerfulFeatures, "Powerful Features")                                                                       \
    X(exploreConvenience, "Explore the convenience Quillspan brings to you")                                       \
    X(quickLaunch, "Quick Launch")                                                                                 \
    X(quickLaunchDescription, "Access all your apps with one click")                                               \
    X(smartGrouping, "Smart Grouping")                                                                             \
    X(smartGroupingDescription, "Organize your apps with custom folders")                                          \
    X(efficientSearch, "Efficient Search")                                                                         \
    X(efficientSearchDescription, "Quickly find the app you need")                                                 \
    X(personalization, "Personalization")                                                                          \
    X(personalizationDescription, "Customize layout and appearance settings")                                      \
    X(allSet, "All Set!")                                                                                          \
    X(setupComplete, "Setup complete, you can now start using Quillspan\nEnjoy the new app launching experience")  \
    X(startUsing, "Start Using")                                                                                   \
    X(version, "Version")                                                                                          \
    X(build, "Build")                                                                                              \
    X(visitWebsite, "Visit Website")                                                                               \
    X(acknowledgements, "Acknowledgements")                                                                        \
    X(rightsNotice, "Copyright \u00A9 2025 Zentrova. All rights reserved.")                                    \
    X(defaultLayoutUsed, "Default Layout Used")                                                                    \
    X(systemDatabaseUnreadable,                                                                                    \
      "The macOS Launchpad database could not be read, so the default layout was used.")                          \
    X(updatesFromPackageManager, "This build of Quillspan gets its updates from the system's package manager.")    \
    X(updatesPublishedAt, "Updates for this build are published at %@.")

// The application categories, the default names of new folders; their entries carry the comment "App category".
#define QUILLSPAN_APP_CATEGORY_STRINGS(X)                                                                          \
    X(categoryBusiness, "Business")                                                                                \
    X(categoryDeveloper, "Developer")                                                                              \
    X(categoryEducation, "Education")                                                                              \
    X(categoryEntertainment, "Entertainment")                                                                      \
    X(categoryFinance, "Finance")                                                                                  \
    X(categoryGames, "Games")                                                                                      \
    X(categoryGraphics, "Graphics")                                                                                \
    X(categoryHealthAndFitness, "Health & Fitness")                                                                \
    X(categoryLifestyle, "Lifestyle")                                                                              \
    X(categoryMedical, "Medical")                                                                                  \
    X(categoryMusic, "Music")                                                                                      \
    X(categoryNews, "News")                                                                                        \
    X(categoryPhotography, "Photography")                                                                          \
    X(categoryProductivity, "Productivity")                                                                        \
    X(categoryReference, "Reference")                                                                              \
    X(categorySocial, "Social")                                                                                    \
    X(categorySports, "Sports")                                                                                    \
    X(categoryTravel, "Travel")                                                                                    \
    X(categoryUtilities, "Utilities")                                                                              \
    X(categoryVideo, "Video")                                                                                      \
    X(categoryWeather, "Weather")

namespace quill {

// All members are static, so the accessors, the table and the helpers are used without an
// instance.
class LocalizedStrings {
public:
// Each accessor returns a const reference to a string that lives for the rest of the program, so
// callers may keep the reference.
#define QUILLSPAN_DECLARE_LOCALIZED_STRING(accessor, key) static const QString& accessor();
    // Adding a line to either list adds the accessor, its definition and its table entry at once.
    // Accessor names must be unique across both lists because they become members of one class,
    // while keys may repeat.
    QUILLSPAN_LOCALIZED_STRINGS(QUILLSPAN_DECLARE_LOCALIZED_STRING)
    QUILLSPAN_APP_CATEGORY_STRINGS(QUILLSPAN_DECLARE_LOCALIZED_STRING)
#undef QUILLSPAN_DECLARE_LOCALIZED_STRING

    // The translation context of every entry.
    static constexpr const char* context = "LocalizedStrings";
    // Passed as the disambiguation for the category entries, so a translator can render a category
    // name apart from the same English text used elsewhere.
    static constexpr const char* appCategoryComment = "App category";

    // One row of the entries table, which lets code reach every entry by name, key and comment
    // without naming its accessor.
    struct Entry {
        // The accessor's name as written in the lists, made by stringizing.
        const char* accessorName;
        // The English text, which is also the source text looked up in the translation.
        const char* key;
        // An empty comment is looked up as no disambiguation.
        const char* comment; // empty for all but the application categories
        // Calling it gives the same object as the named accessor. On the first read of that entry,
        // it builds the string and may choose the translation.
        const QString& (*text)();
    };
    // Every entry, in the order above.
    static std::span<const Entry> entries();

    // Fills a text's placeholders in one pass: "%@" and "%d" take the next argument, "%n$@" and "%n$d" the n-th,
    // "%%" is one percent sign. Arguments are inserted as they are, so a name that contains "%@" or "%1" never
    // takes another argument's place; a placeholder without its argument, and anything else after "%", is kept.
    static QString format(const QString& text, const QStringList& arguments);

    // The title that says what could not be saved: "Layout Not Saved", "Settings Not Saved" or, for both, "Layout
    // and Settings Not Saved" (at least one of them is true); settings that could not be read are "Settings Not
    // Read" instead.
    static const QString& notSaved(bool layout, bool settings, bool settingsUnread = false);
    // The title that says what could not be read and was kept aside: "Layout Not Read", "Settings Not Read" or, for
    // both, "Layout and Settings Not Read" (at least one of them is true).
    static const QString& notRead(bool layout, bool settings);
};

} // namespace quill
