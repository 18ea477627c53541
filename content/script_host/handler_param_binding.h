#pragma once
// HandlerParam as the script module sees it: a boxed engine Object that the
// module's handle keeps alive, so load callbacks (LoadCallBackHandler) take
// and hand back the shared record. Include where a bound callable takes one.

#include "content/handler_param.h"
#include "engine/script/script_bindings.h"

namespace stage {

// A load result crossing into the module: the record is shared, and the
// module's handle keeps it alive.
class HandlerParamBox final : public engine::Object {
public:
    explicit HandlerParamBox(HandlerParamPtr p) : param(std::move(p)) {}
    HandlerParamPtr param;
};

}  // namespace stage

namespace engine::script {
template <>
struct ValueConvert<stage::HandlerParamPtr> {
    static stage::HandlerParamPtr From(const ScriptValue& v, int i) {
        if (std::holds_alternative<std::monostate>(v)) return nullptr;
        if (auto* n = std::get_if<NativeObject>(&v))
            if (auto* box = dynamic_cast<stage::HandlerParamBox*>(n->object.get())) return box->param;
        ThrowBadArgument(i, "HandlerParam", v);
    }
    static ScriptValue To(const stage::HandlerParamPtr& p) {
        if (!p) return std::monostate{};
        auto box = std::make_shared<stage::HandlerParamBox>(p);
        return NativeObject{Ref<Object>(box.get()), box};
    }
};
}  // namespace engine::script

