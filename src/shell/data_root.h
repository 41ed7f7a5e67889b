#pragma once

#include <QString>

// Which folder the windows work in. Started from a terminal the program keeps its current
// directory; started from the desktop's menu, or on a named folder, it works in that folder,
// and an empty one is offered the demo data root that comes with the program.
namespace shell {

struct DataRootChoice {
    enum class Kind {
        Current,  // the current directory, as a start from a terminal leaves it
        Named,    // the folder given on the command line
        Users,    // the user's own: usersDataRoot()
    };
    Kind kind = Kind::Current;
    QString folder;  // for Named
};

// The start settings: ekzamenator/ekzamenator.ini in the user's configuration folder, or else
// in the computer's (/etc/xdg), where [start] data_root names the data root of menu starts.
QString startSettingsPath();

// The data root of a start from the menu: the start settings' data_root ("~/" is the home
// folder), or "Экзаменатор" in the home folder. Throws EInOutError when the start settings
// cannot be used.
QString usersDataRoot();

// The demo data root that comes with the program: installed beside it under share/, or
// assembled beside the build's bin/; empty when there is none.
QString demoDataRoot();

// True for a folder that does not exist or holds no entry at all.
bool isEmptyFolder(const QString& folder);

// Copies the demo data root into the empty folder, making it when it is missing: everything
// or nothing, since a half-copied test would not open. Throws EInOutError.
void setUpFromDemo(const QString& demo, const QString& folder);

// Makes the chosen folder the current directory, setting up an empty one from the demo after
// asking. Throws EInOutError when the folder cannot be used.
void enterDataRoot(const DataRootChoice& choice);

}  // namespace shell
