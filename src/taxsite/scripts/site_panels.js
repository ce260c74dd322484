// The panels between an open blue-invoice form and its filling: the "选择开具信息" ticket-type panel
// (a drawer or a dialog), the missing-bank-account prompt, the form's readiness and the state of
// the page after "继续开票". One function expression that receives the DOM helpers (K).
(function (K) {
  'use strict';

  const PANEL_TITLE = '选择开具信息';
  const ORDINARY = '普通发票';
  const DRAWERS = '.t-drawer.t-drawer--open, .t-drawer';
  const DRAWER_CONTENTS = '.t-drawer__content-wrapper, .t-drawer';
  const CONTAINERS = '.t-drawer, .t-dialog, .t-dialog__wrap, .t-dialog__ctx, [role="dialog"], .el-dialog, .modal';
  const OPTIONS = 'li.t-select-option, .t-select-option, [role="option"]';
  const SELECTED_OPTIONS = 'li.t-select-option.t-is-selected, .t-select-option.t-is-selected';
  const BANK_PROMPT = '.stopPrompDialog.t-dialog__ctx--fixed .t-dialog';
  const BANK_PROMPT_TEXTS = ['提示', '未查询到您的银行账户账号信息', '本周不再提示', '我知道了'];

  const all = (root, selector) => Array.from(root.querySelectorAll(selector));
  const textOf = (el) => el.textContent || '';
  const trimmed = (el) => textOf(el).trim();

  function viewport() {
    const root = document.documentElement;
    return {
      width: window.innerWidth || (root && root.clientWidth) || 0,
      height: window.innerHeight || (root && root.clientHeight) || 0,
    };
  }

  function drawerWith(title) {
    return all(document, DRAWERS).some((d) => K.isVisibleOnScreen(d) && textOf(d).includes(title));
  }

  // A dark full-screen drawer mask with the panel's content on screen.
  function drawerMaskWith(title) {
    const screen = viewport();
    const mask = all(document, '.t-drawer__mask').some((m) => {
      if (!K.isVisibleOnScreen(m)) return false;
      const box = m.getBoundingClientRect();
      return box.width >= screen.width * 0.8 && box.height >= screen.height * 0.8 &&
        String(window.getComputedStyle(m).backgroundColor).includes('rgba(0, 0, 0');
    });
    return mask && all(document, DRAWER_CONTENTS).some((c) => K.isVisibleOnScreen(c) && textOf(c).includes(title));
  }

  function ticketPanelPresent() {
    return drawerWith(PANEL_TITLE) || drawerMaskWith(PANEL_TITLE) ||
      all(document, '*').some((el) => trimmed(el) === PANEL_TITLE && K.isVisibleOnScreen(el));
  }

  function panelRoot() {
    const drawer = all(document, DRAWERS).find((d) => K.isVisible(d) && textOf(d).includes(PANEL_TITLE));
    if (drawer) return drawer;
    const title = all(document, '*').find((el) => K.isVisible(el) && trimmed(el) === PANEL_TITLE);
    const container = title && title.closest(CONTAINERS);
    return container || document;
  }

  function ticketField(root) {
    return root.querySelector('.t-form-item__fppzDm') ||
      all(root, '.t-form__item').find((item) => textOf(item).includes('选择票类')) || null;
  }

  function mentions(el, text) {
    return String(el.value == null ? '' : el.value).includes(text) ||
      (el.getAttribute('placeholder') || '').includes(text) || textOf(el).includes(text) ||
      (el.getAttribute('title') || '').includes(text);
  }

  function ticketAlreadyOrdinary() {
    const root = panelRoot();
    const field = ticketField(root);
    if (field) {
      return all(field, 'input, .t-select, .t-select__wrap, .t-input__wrap, .t-select-input')
        .some((el) => K.isVisible(el) && mentions(el, ORDINARY));
    }
    return all(root, SELECTED_OPTIONS).some((o) => K.isVisible(o) && trimmed(o) === ORDINARY);
  }

  function openTicketField() {
    const root = panelRoot();
    const field = ticketField(root);
    const scope = field || root;
    const candidates = all(scope, 'input.t-input__inner, input').concat(
      all(scope, '.t-input__suffix, .t-input__suffix-icon, .t-select-input, .t-select__wrap, .t-select, .t-input__wrap'));
    for (const el of candidates) {
      if (!K.isVisible(el)) continue;
      if (!field && !mentions(el, '请选择') && !mentions(el, ORDINARY)) continue;
      K.userClick(el, 'full');
      return true;
    }
    return false;
  }

  // The texts of the shown options once "普通发票" is among them; null before.
  function shownOptions() {
    const texts = all(document, OPTIONS).filter(K.isVisible).map(trimmed);
    return texts.includes(ORDINARY) ? texts : null;
  }

  function pickOrdinaryOption() {
    const option = all(document, OPTIONS).find((o) => K.isVisible(o) && trimmed(o) === ORDINARY);
    if (!option) return false;
    K.userClick(option, 'full');
    return true;
  }

  function panelConfirmButton() {
    return all(panelRoot(), 'button, .t-button').find((b) => K.isVisible(b) && trimmed(b) === '确定');
  }

  // The box of the panel's "确定" once it can take a click; null before.
  function panelConfirmReady() {
    return K.clickableBox(panelConfirmButton());
  }

  function confirmTicketPanel() {
    const button = panelConfirmButton();
    if (!button) return false;
    K.userClick(button, 'full');
    return true;
  }

  function invoiceFormReady() {
    if (!String(location.href).includes('/blue-invoice-makeout/invoice-makeout')) return false;
    return all(document, '.hide-side-layout__container-footer').some((footer) => {
      if (!K.isVisibleOnScreen(footer)) return false;
      const labels = all(footer, 'button, .t-button').filter(K.isVisible).map((b) => K.collapse(textOf(b)));
      return labels.includes('预览发票') && labels.includes('发票开具');
    });
  }

  function bankPromptOnScreen() {
    return all(document, BANK_PROMPT).some((d) => {
      if (!K.isVisibleOnScreen(d)) return false;
      const text = K.collapse(textOf(d));
      return BANK_PROMPT_TEXTS.every((t) => text.includes(t));
    });
  }

  function bankPrompt() {
    return all(document, BANK_PROMPT).find((d) => K.isVisible(d) && textOf(d).includes('未查询到您的银行账户账号信息'));
  }

  function bankCheckbox() {
    return all(document, 'label.stopPromp.t-checkbox').find((l) => K.isVisible(l) && textOf(l).includes('本周不再提示'));
  }

  function isChecked(label) {
    const input = label.querySelector('input[type="checkbox"]');
    return (input !== null && input.checked) || String(label.className).includes('t-is-checked');
  }

  // Ticks "本周不再提示" unless it is ticked already; false when the prompt or its box is missing.
  function tickBankPrompt() {
    if (!bankPrompt()) return false;
    const label = bankCheckbox();
    if (!label) return false;
    if (!isChecked(label) || !label.querySelector('input[type="checkbox"]')) {
      K.userClick(label, 'short', { checkbox: true });
    }
    return true;
  }

  function bankPromptChecked() {
    const label = bankCheckbox();
    return !!label && isChecked(label);
  }

  function dismissBankPrompt() {
    const prompt = bankPrompt();
    const button = prompt && all(prompt, 'button, .t-button')
      .find((b) => K.isVisible(b) && K.collapse(textOf(b)) === '我知道了');
    if (!button) return false;
    return K.userClick(button, 'short');
  }

  // After "继续开票": the ticket drawer, its mask, or the empty form.
  function nextFormState() {
    if (drawerWith(PANEL_TITLE)) return 'ticket_drawer';
    if (drawerMaskWith(PANEL_TITLE)) return 'ticket_drawer_mask';
    const text = document.body ? document.body.innerText || '' : '';
    if (['蓝字发票开具', '开票信息', '发票开具'].every((t) => text.includes(t))) return 'invoice_form';
    return '';
  }

  return {
    ticketPanelPresent, ticketAlreadyOrdinary, openTicketField, shownOptions, pickOrdinaryOption, panelConfirmReady,
    confirmTicketPanel,
    invoiceFormReady, bankPromptOnScreen, tickBankPrompt, bankPromptChecked, dismissBankPrompt, nextFormState,
  };
})
