/*
 * Builds the two alerts of the update check and acts on the user's answer. ShowUpdatePrompt runs
 * the offer modally, then opens the product page, stores the skip or just logs; the answer to the
 * failure alert is ignored. Both builders read their labels through the global myi18, which must
 * be set before they run.
 */
#include "update/UpdatePrompt.h"

#include <utility>

#include "dispatch/dispatch.h"
#include "foundation/NSLog.h"
#include "i18n/Myi18.h"
#include "panel/MyUIImage.h"
#include "update/UpdateCheck.h"
#include "update/WebPage.h"

namespace {

// On its own queue: the prompt does not wait for the browser.
void OpenProductPage(const std::string& address) {
  // The address is captured by copy, since the block can run after the caller's string is gone.
  dispatch_async(dispatch_queue_create(kUpdateQueueLabel, DISPATCH_QUEUE_CONCURRENT),
                 [address] { OpenWebPage(address); });
}

void SetIcon(NSAlert& alert) {
  if (MYUIimage != nullptr) {
    if (NSImageRef icon = MYUIimage->get_mac_ico()) alert.setIcon(std::move(icon));
  }
}

}  // namespace

NSAlert MakeUpdateAlert(const UpdateManager& manager) {
  const Myi18& text = *myi18;
  NSAlert alert;
  SetIcon(alert);
  alert.setMessageText(text.tr_ns(text.tr("AEFxPlug::Name") + " " + text.tr("检测到新版本")));
  alert.setInformativeText(text.tr_ns(
      text.tr("本地版本") + " : " + manager.doubleToString(manager.local_version) + "\n" + text.tr("最新版本") + " : " +
      manager.doubleToString(manager.latest_version) + "\n\n" + text.tr("更新内容") + ": " + manager.new_content));
  alert.setAlertStyle(NSAlertStyleInformational);
  // The order of these calls is what ShowUpdatePrompt relies on: the first button added answers
  // NSAlertFirstButtonReturn, the second NSAlertSecondButtonReturn.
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

NSAlert MakeCheckFailureAlert(const std::string& failure) {
  const Myi18& text = *myi18;
  NSAlert alert;
  SetIcon(alert);
  alert.setMessageText(text.tr_ns(text.tr("AEFxPlug::Name") + " " + text.tr("检查更新失败")));
  alert.setInformativeText(NSString(failure));
  alert.setAlertStyle(NSAlertStyleWarning);
  alert.addButtonWithTitle(text.tr_ns("好"));
  return alert;
}

void ShowCheckFailure(const std::string& failure) { MakeCheckFailureAlert(failure).runModal(); }
