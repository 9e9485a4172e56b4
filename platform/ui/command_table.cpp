/*
 * Turns a table of command rows into QActions and keeps their enabled and checked states in line
 * with each row's rules. The constructor makes a main action per row, which menus and toolbars
 * then share by id; make_action adds further ones. Both kinds are recorded in actions_, the list
 * update() walks on the timer, before a menu built here shows and around a command. A triggered
 * action and a direct call meet in execute(), which looks the row up by id and asks its enable
 * rule again before running it.
 */
#include "platform/ui/command_table.h"

#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QWidget>
#include <QtDebug>

#include <algorithm>
#include <utility>

namespace psx::platform::ui {

QString object_name(int id) { return QString::number(id); }

QString status_text(const std::string& prompt) {
  const QString text = QString::fromStdString(prompt);
  // "Open a file\nOpen" gives "Open a file"; a prompt with no newline is returned whole.
  const qsizetype newline = text.indexOf(QLatin1Char('\n'));
  return newline < 0 ? text : text.left(newline);
}

CommandSet::CommandSet(std::vector<Command> table, QWidget* window)
    : QObject(window), table_(std::move(table)), window_(window), idle_timer_(new QTimer(this)) {
  for (const Command& command : table_) {
    QAction* action = create_action(command, window_);
    if (!command.shortcut.empty())
      action->setShortcut(
          QKeySequence::fromString(QString::fromStdString(command.shortcut), QKeySequence::PortableText));
    window_->addAction(action);
    // emplace keeps the first action when an id repeats, which matches command(), where the first
    // row wins.
    main_actions_.emplace(command.id, action);
  }
  connect(idle_timer_, &QTimer::timeout, this, &CommandSet::update);
  // Sets the first states at once, so nothing shows a stale state until the timer's first tick.
  update();
  set_idle_interval(kDefaultIdleInterval);
}

CommandSet::~CommandSet() = default;

const Command* CommandSet::command(int id) const {
  // The result points into table_, so it stays valid only while the table is left unchanged, as it
  // is after construction.
  const auto it = std::find_if(table_.begin(), table_.end(), [id](const Command& c) { return c.id == id; });
  return it == table_.end() ? nullptr : &*it;
}

QAction* CommandSet::action(int id) const {
  const auto it = main_actions_.find(id);
  return it == main_actions_.end() ? nullptr : it->second;
}

QAction* CommandSet::make_action(int id, QObject* parent) {
  const Command* c = command(id);
  if (!c) return nullptr;
  // No key on the copies: two actions with one shortcut in a window make Qt fire neither.
  QAction* action = create_action(*c, parent);
  apply_rules(action, *c);
  return action;
}

QAction* CommandSet::create_action(const Command& command, QObject* parent) {
  auto* action = new QAction(QString::fromStdString(command.text), parent);
  action->setObjectName(object_name(command.id));
  action->setCheckable(static_cast<bool>(command.checked));
  const int id = command.id;
  // The lambdas hold the id and look the row up when they fire. Naming this as context cuts the
  // connections when the set dies, since an action with another parent may outlive it.
  connect(action, &QAction::triggered, this, [this, id] { execute(id); });
  connect(action, &QAction::hovered, this, [this, id] {
    const Command* c = this->command(id);
    if (prompt_sink_ && c) prompt_sink_(status_text(c->prompt));
  });
  // Held through a QPointer because the parent may delete the action at any time.
  actions_.emplace_back(action, id);
  return action;
}

void CommandSet::apply_rules(QAction* action, const Command& command) const {
  action->setEnabled(!command.enabled || command.enabled());
  // setChecked emits toggled but not triggered, so syncing the mark never runs the command.
  if (command.checked) action->setChecked(command.checked());
}

QMenu* CommandSet::build_menu(const MenuSpec& menu_spec, QWidget* parent) {
  auto* menu = new QMenu(QString::fromStdString(menu_spec.title), parent);
  for (const int id : menu_spec.items) {
    // Tested before the look-up, so a command numbered 0 could not be placed in a menu.
    if (id == kSeparator) {
      menu->addSeparator();
    } else if (QAction* a = action(id)) {
      menu->addAction(a);
    } else {
      qWarning("menu %s names unknown command %d", menu_spec.title.c_str(), id);
    }
  }
  connect(menu, &QMenu::aboutToShow, this, &CommandSet::update);
  connect(menu, &QMenu::aboutToHide, this, [this] {
    if (prompt_sink_) prompt_sink_(QString());
  });
  return menu;
}

void CommandSet::build_menu_bar(QMenuBar* bar, const std::vector<MenuSpec>& menus) {
  for (const MenuSpec& menu_spec : menus) bar->addMenu(build_menu(menu_spec, bar));
}

void CommandSet::fill_toolbar(QToolBar* bar, const std::vector<int>& items) {
  for (const int id : items) {
    if (id == kSeparator) {
      bar->addSeparator();
    } else if (QAction* a = action(id)) {
      bar->addAction(a);
    } else {
      qWarning("toolbar names unknown command %d", id);
    }
  }
}

void CommandSet::set_prompt_sink(std::function<void(const QString&)> sink) { prompt_sink_ = std::move(sink); }

void CommandSet::update() {
  // Deleted actions must go first, as the loop dereferences each entry. A rule must not create
  // actions, because that could reallocate the vector during the walk.
  std::erase_if(actions_, [](const auto& entry) { return entry.first.isNull(); });
  for (const auto& [action, id] : actions_) {
    if (const Command* c = command(id)) apply_rules(action, *c);
  }
}

void CommandSet::set_idle_interval(int interval_ms) {
  if (interval_ms <= 0) {
    idle_timer_->stop();
  } else {
    idle_timer_->start(interval_ms);
  }
}

bool CommandSet::execute(int id) {
  const Command* c = command(id);
  // The action's state can be older than the rule's answer, so the rule is asked again; a refusal
  // refreshes the actions.
  if (!c || (c->enabled && !c->enabled())) {
    update();
    return false;
  }
  // Taken before run, which may delete this set. In that case no member may be touched afterwards
  // and executed is not emitted.
  const QPointer<CommandSet> alive(this);
  if (c->run) c->run();
  if (!alive) return true;  // the command closed the window that owned us
  // A checkable item toggles itself when clicked; the rule has the last word.
  update();
  emit executed(id);
  return true;
}

}  // namespace psx::platform::ui
