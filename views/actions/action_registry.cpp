/*
 * Keeps actions in a std::map keyed by id: registering assigns over any entry with the same id,
 * lookups of a missing id give null or false, and listing copies every action out in ascending id
 * order.
 */
#include "views/actions/action_registry.h"

void ActionRegistry::RegisterAction(const Action& action) { actions[action.id] = action; }

void ActionRegistry::UnregisterAction(const std::wstring& id) { actions.erase(id); }

bool ActionRegistry::ExecuteAction(const std::wstring& id) {
    auto it = actions.find(id);
    if (it == actions.end() || !it->second.callback) return false;
    // A copy runs, so the callback may remove or replace its own action while it runs.
    const std::function<void()> callback = it->second.callback;
    callback();
    return true;
}

const Action* ActionRegistry::GetAction(const std::wstring& id) const {
    auto it = actions.find(id);
    // The pointer is to the map's own node, which std::map leaves in place while other ids are
    // added or erased.
    return it == actions.end() ? nullptr : &it->second;
}

bool ActionRegistry::HasAction(const std::wstring& id) const { return actions.count(id) != 0; }

std::vector<Action> ActionRegistry::GetAllActions() const {
    std::vector<Action> all;
    all.reserve(actions.size());
    for (const auto& entry : actions) all.push_back(entry.second);
    return all;
}

void ActionRegistry::Clear() { actions.clear(); }
