/*
 * Creates each view's scroll bar on the same control the view draws into.
 */
#include "ui/framework/base_control.h"

#include "ui/framework/scrollbar.h"

namespace wqz_nimbrel {

BaseControl::BaseControl(Control* control) : control(control), scrollbar(std::make_unique<Scrollbar>(control)) {}

// Defined here, where Scrollbar is complete, so the unique_ptr can delete it.
BaseControl::~BaseControl() = default;

}  // namespace wqz_nimbrel
