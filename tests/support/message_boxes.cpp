#include "tests/support/message_boxes.h"

#include "app/seed_messages.h"
#include "platform/host/recording.h"

std::string message_box_report() {
  std::string report;
  for (const recording::MessageBoxCall& box : recording::message_boxes()) {
    bool const form =
        box.owner == nullptr && box.style == MB_OK && box.caption == seed_error_caption;
    report += (form ? "" : "<not the error form>") + box.text + "\n";
  }
  return report;
}
