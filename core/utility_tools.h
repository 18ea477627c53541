#pragma once
// UtilityTools: searches of a scene object's children by name, and two
// browser hooks the script module calls that do nothing here. Main thread.

#include <map>
#include <string>
#include <vector>

namespace engine {
class Transform;
}

namespace stage {

class UtilityTools {
public:
    // First descendant of `target` (never `target` itself) named exactly
    // `name`, depth-first pre-order in child order, inactive ones included.
    static engine::Transform* FindChildRecursion(engine::Transform* target, const std::string& name);
    // Every descendant by name, the first met in pre-order keeping a name.
    static void GetAllChild(engine::Transform* target, std::map<std::string, engine::Transform*>& childDic);

    static void BrowserCallFunc(engine::Transform* transform, const std::string& funcName,
                                const std::vector<std::string>& paraArr);
    static void BrowserLoadUrl(engine::Transform* transform, const std::string& url);
};

}  // namespace stage
