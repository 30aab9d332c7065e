#include "update/UpdatePrompt.h"

#include <iostream>

#include "appkit/NSWorkspace.h"
#include "dispatch/dispatch.h"
#include "foundation/NSLog.h"
#include "i18n/Myi18.h"
#include "panel/MyUIImage.h"
#include "update/UpdateCheck.h"

namespace {

void OpenProductPage(const std::string& address) {
  const dispatch_queue_t queue = dispatch_queue_create(kUpdateQueueLabel, DISPATCH_QUEUE_CONCURRENT);
  dispatch_async(queue, [address] {
    if (!NSWorkspace::sharedWorkspace().openURL(address)) {
      std::cout << "打开网页失败: " + address + "\n" << std::flush;
    }
  });
}

}  // namespace

NSAlert MakeUpdateAlert(const UpdateManager& manager) {
  const Myi18& text = *myi18;
  NSAlert alert;
  if (MYUIimage != nullptr) {
    if (NSImageRef icon = MYUIimage->get_mac_ico()) alert.setIcon(std::move(icon));
  }
  alert.setMessageText(text.tr_ns(text.tr("AEFxPlug::Name") + " " + text.tr("检测到新版本")));
  alert.setInformativeText(text.tr_ns(text.tr("本地版本") + " : " + manager.doubleToString(manager.local_version) +
                                      "\n" + text.tr("最新版本") + " : " +
                                      manager.doubleToString(manager.latest_version) + "\n\n" + text.tr("更新内容") +
                                      ": " + manager.new_content));
  alert.setAlertStyle(NSAlertStyleInformational);
  alert.addButtonWithTitle(text.tr_ns("去更新"));
  alert.addButtonWithTitle(text.tr_ns("跳过本版本更新"));
  alert.addButtonWithTitle(text.tr_ns("下次再说"));
  return alert;
}

void ShowUpdatePrompt(UpdateManager& manager) {
  const NSModalResponse answer = MakeUpdateAlert(manager).runModal();
  if (answer == NSAlertFirstButtonReturn) {
    OpenProductPage(manager.product_url);
  } else if (answer == NSAlertSecondButtonReturn) {
    manager.save_skip_version();
  } else {
    NSLog("取消");
  }
}
