/*
 * Builds a window's root control on its native handle and binds it to the hooks from
 * MakeControlHooks.
 */
#include "ui/gtk/root_control.h"

namespace wqz_nimbrel {

std::unique_ptr<Control> AttachRootControl(Window& window, std::unique_ptr<IRenderer> renderer) {
    auto root = std::make_unique<Control>(window.GetHandle(), std::move(renderer));
    root->SetWindow(&window);
    root->SetWindowHooks(window.MakeControlHooks());
    return root;
}

}  // namespace wqz_nimbrel
