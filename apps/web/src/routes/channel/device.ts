import type { MessagePage } from './model.ts';

/** What the device keeps of a long conversation: its newest messages; older ones are read again. */
export function newestMessages(page: MessagePage, count = 100): MessagePage {
  return page.items.length <= count ? page : { ...page, items: page.items.slice(-count), hasMoreBefore: true };
}
