// A window's commands as data: one row per command with its number, menu text, shortcut,
// status prompt and enable/check rules, as the Windows resource and command-routing tables
// held them. CommandSet turns a table into QActions (object name = the command number, so
// tests and windows find them) and menus, and keeps the actions' enabled/checked state in
// step with the rules: before a menu shows and on an idle timer for toolbar buttons and
// shortcuts.
//
// Threads: UI thread only. The rules and `run` are called on it and must not block.
#pragma once

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QMenu;
class QMenuBar;
class QTimer;
class QToolBar;
class QWidget;

namespace psx::platform::ui {

using Rule = std::function<bool()>;

struct Command {
  int id = 0;
  std::string text;      // UTF-8 menu text with its & mnemonic; "\t" starts the shortcut's text
  std::string shortcut;  // portable key text ("Ctrl+O", "Alt+A"); empty: none
  std::string prompt;    // shown in the status pane while highlighted; empty: none
  Rule enabled;          // empty: always enabled
  Rule checked;          // empty: never shows a check mark
  std::function<void()> run;
};

// A separator inside a menu or toolbar list.
inline constexpr int kSeparator = 0;

struct MenuSpec {
  std::string title;       // "&File"
  std::vector<int> items;  // command ids and kSeparator
};

// The object name a command's actions and a dialog's controls carry: the decimal number.
QString object_name(int id);

// The part of a prompt the status pane shows: the text up to the first newline (what follows
// was the tooltip).
QString status_text(const std::string& prompt);

class CommandSet : public QObject {
  Q_OBJECT

 public:
  // The actions are added to `window`, so their shortcuts work while it is active, also for
  // commands that sit in no menu (accelerators only). `window` owns the actions.
  CommandSet(std::vector<Command> table, QWidget* window);
  ~CommandSet() override;

  const std::vector<Command>& table() const { return table_; }
  const Command* command(int id) const;
  // The main action of a command; nullptr for an unknown id.
  QAction* action(int id) const;
  // A further action for the same command, for a menu that shows it more than once (an item
  // inserted again and again). Kept in step like the main one; owned by `parent`.
  QAction* make_action(int id, QObject* parent);

  QMenu* build_menu(const MenuSpec& menu_spec, QWidget* parent);
  void build_menu_bar(QMenuBar* bar, const std::vector<MenuSpec>& menus);
  void fill_toolbar(QToolBar* bar, const std::vector<int>& items);

  // Where highlighted items show their prompt (the status bar's first pane). Called with an
  // empty text when a menu closes.
  void set_prompt_sink(std::function<void(const QString&)> sink);

  // Evaluates every rule now.
  void update();
  // Evaluates the rules every `interval_ms` while the event loop runs, as the framework did
  // in idle time (every kDefaultIdleInterval from construction); 0 stops.
  static constexpr int kDefaultIdleInterval = 100;
  void set_idle_interval(int interval_ms);

  // Runs a command as its menu item would: nothing when its enable rule says no.
  bool execute(int id);

 signals:
  void executed(int id);

 private:
  QAction* create_action(const Command& command, QObject* parent);
  void apply_rules(QAction* action, const Command& command) const;

  std::vector<Command> table_;
  QWidget* window_;
  std::map<int, QAction*> main_actions_;
  std::vector<std::pair<QPointer<QAction>, int>> actions_;  // every action made, with its command id
  std::function<void(const QString&)> prompt_sink_;
  QTimer* idle_timer_;
};

}  // namespace psx::platform::ui
