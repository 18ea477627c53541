/*
 * Keeps one process-wide table of class bindings; registration finds or appends an entry by name,
 * and lookups return pointers into the table.
 */
#include "engine/script/script_bindings.h"

#include "engine/script/script_domain.h"

namespace engine::script {

// A deque's push_back leaves existing elements in place, so references handed out by Entry stay
// valid while more classes are added, until Reset.
std::deque<ClassBinding>& ScriptBindings::classes() {
    static std::deque<ClassBinding> table;
    return table;
}

ClassBinding& ScriptBindings::Entry(const std::string& name) {
    for (auto& c : classes())
        if (c.name == name) return c;
    classes().push_back(ClassBinding{});
    classes().back().name = name;
    return classes().back();
}

ClassBinding& ScriptBindings::StaticClass(const std::string& name) { return Entry(name); }

const ClassBinding* ScriptBindings::Find(const std::string& name) {
    for (auto& c : classes())
        if (c.name == name) return &c;
    return nullptr;
}

const ClassBinding* ScriptBindings::ClassOf(const Object* object) {
    if (!object) return nullptr;
    const ClassBinding* best = nullptr;
    for (auto& c : classes()) {
        if (!c.is || !c.is(object)) continue;
        if (!best) {
            best = &c;
            continue;
        }
        // Climbs from `c` through its base names; meeting `best` on the way means `c` is more
        // derived and replaces it, whichever was registered first.
        for (const ClassBinding* b = &c; b; b = b->baseName.empty() ? nullptr : Find(b->baseName))
            if (b == best) {
                best = &c;
                break;
            }
    }
    return best;
}

void ScriptBindings::Reset() { classes().clear(); }

ScriptStrings StringsOfTable(const ScriptRef& table) { return ScriptDomain::TableStrings(table); }

}  // namespace engine::script
