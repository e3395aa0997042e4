// Every command the user can run by name is an Action: an id, a title, a shortcut text and a
// callback. The registry holds them by id, in plain code-point order of the ids; menus,
// accelerators and the command palette run them by id. UI thread only, so there is no lock.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

struct Action {
    std::wstring id;        // dotted lower-case id, such as "edit.undo"
    std::wstring name;      // title shown in the command palette
    std::wstring shortcut;  // display text of the key combination, never parsed; may be empty
    std::function<void()> callback;  // may be empty
};

class ActionRegistry {
public:
    ActionRegistry() = default;
    ~ActionRegistry() = default;

    // Stores a copy, replacing an action with the same id.
    void RegisterAction(const Action& action);
    void UnregisterAction(const std::wstring& id);
    // Runs the action's callback; false when there is no such action or its callback is empty.
    // The callback may register or remove actions, its own included.
    bool ExecuteAction(const std::wstring& id);
    // Valid until the action is replaced or removed.
    const Action* GetAction(const std::wstring& id) const;
    bool HasAction(const std::wstring& id) const;
    std::vector<Action> GetAllActions() const;
    void Clear();

private:
    std::map<std::wstring, Action> actions;
};
