// Tax-site navigation: where the tab stands (make-out header, login page), the blue-invoice entry
// tile fall-back, the first ticket-type dialog and the arrival of the form. One function expression
// that receives the DOM helpers (K) and returns the page functions.
(function (K) {
  'use strict';

  const SELECT_PLACEHOLDER = '请选择';
  const ORDINARY = '普通发票';

  function textOf(el) {
    return el.textContent || '';
  }

  // The box rule of the dialog scripts: a positive box that does not start above the viewport.
  function boxShown(el) {
    const box = el.getBoundingClientRect();
    return box.width > 0 && box.height > 0 && box.top >= 0;
  }

  function selectInputs() {
    return Array.from(document.querySelectorAll('input'))
      .filter((input) => (input.getAttribute('placeholder') || '').includes(SELECT_PLACEHOLDER));
  }

  function plainMouse(el, type) {
    el.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true }));
  }

  function makeoutHeader() {
    const title = document.querySelector('div.second-level-header__left-title span');
    return title && textOf(title).includes('蓝字发票开具') ? 'BLUE_INVOICE_PAGE' : 'NOT_FOUND';
  }

  // The site's login page: its address routes to "login" (not the workbench "loginb"), or the page
  // says that the login has run out.
  function loginPage() {
    const route = location.pathname + ' ' + location.hash;
    if (/(^|[/#])login(?=$|[/?#&.\s])/i.test(route)) return true;
    const text = document.body ? document.body.innerText || '' : '';
    return text.includes('登录已失效') || text.includes('请重新登录');
  }

  // The first element in document order that mentions the entry, sits in the layout and has the
  // size of a tile.
  function entryTile() {
    for (const el of document.querySelectorAll('*')) {
      const text = textOf(el);
      if (!text.includes('蓝字发票') || !el.offsetParent) continue;
      const box = el.getBoundingClientRect();
      if (box.width > 0 && box.width < 500 && box.height > 0 && box.height < 200) {
        return { found: true, text: text.trim().slice(0, 50), left: box.left, top: box.top,
          width: box.width, height: box.height };
      }
    }
    return { found: false };
  }

  function hasDialog() {
    return document.querySelector('.t-dialog') !== null;
  }

  function dialogDisplayed() {
    return Array.from(document.querySelectorAll('.t-dialog')).some(K.isVisible);
  }

  function openTicketSelect() {
    const input = selectInputs().find(boxShown);
    if (!input) return 'NOT_FOUND';
    input.focus();
    input.click();
    plainMouse(input, 'mousedown');
    plainMouse(input, 'mouseup');
    return 'SUCCESS';
  }

  function ordinaryOptionShown() {
    for (const el of document.querySelectorAll('*')) {
      if (textOf(el).includes(ORDINARY) && boxShown(el)) return 'FOUND';
    }
    return 'NOT_FOUND';
  }

  // The shown "普通发票" options of the open select, as text and rounded box (so that two looks can
  // be compared while the list settles); null while none shows.
  function ordinaryOptions() {
    const shown = Array.from(document.querySelectorAll('*')).filter((el) => textOf(el).includes(ORDINARY) &&
      boxShown(el) && !Array.from(el.children).some((child) => textOf(child).includes(ORDINARY)));
    if (shown.length === 0) return null;
    return shown.map((el) => {
      const box = el.getBoundingClientRect();
      return [K.collapse(textOf(el)), Math.round(box.left), Math.round(box.top), Math.round(box.width)];
    });
  }

  function confirmButton() {
    return Array.from(document.querySelectorAll('button')).find((b) => textOf(b).includes('确定') && boxShown(b));
  }

  // The box of the dialog's "确定" once it can take a click; null before.
  function confirmButtonReady() {
    return K.clickableBox(confirmButton());
  }

  // ArrowDown, ArrowDown 'gap' ms later and Enter another 'gap' ms later. The answer comes once the
  // keys are out, so that the caller's next pause always follows them, at any pace.
  function keyboardPickOrdinary(gap) {
    const input = selectInputs()[0];
    if (!input) return 'NO_INPUT';
    input.focus();
    const press = (key, code) => input.dispatchEvent(new KeyboardEvent('keydown',
      { key, keyCode: code, which: code, bubbles: true, cancelable: true }));
    const after = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    press('ArrowDown', 40);
    return after(gap)
      .then(() => { press('ArrowDown', 40); return after(gap); })
      .then(() => { press('Enter', 13); return 'KEYBOARD_SENT'; });
  }

  function selectShowsOrdinary() {
    return selectInputs().some((input) => String(input.value || '').includes(ORDINARY));
  }

  function confirmTicketDialog() {
    const button = confirmButton();
    if (button) {
      button.click();
      plainMouse(button, 'mousedown');
      plainMouse(button, 'mouseup');
      return 'SUCCESS';
    }
    const other = Array.from(document.querySelectorAll('*'))
      .find((el) => textOf(el).includes('确定') && boxShown(el) && typeof el.onclick === 'function');
    if (other) {
      other.click();
      return 'SUCCESS';
    }
    return 'NOT_FOUND';
  }

  const PANEL_TITLE = '选择开具信息';
  const shownAll = (selector) => Array.from(document.querySelectorAll(selector)).filter(K.isVisibleOnScreen);
  const buttonTexts = (root) => Array.from(root.querySelectorAll('button, .t-button')).filter(K.isVisible)
    .map((b) => K.collapse(textOf(b)));

  function dialogTitle(dialog) {
    const header = dialog.querySelector('.t-dialog__header, .el-message-box__title, .el-dialog__header');
    return K.collapse(header ? textOf(header) : '');
  }

  // A form filled in part: a value typed into any field the merchant fills (the seller's block,
  // read-only fields and check boxes left out).
  function formFilled(forms) {
    return Array.from(document.querySelectorAll('input, textarea')).some((field) =>
      K.isVisible(field) && !field.readOnly && !field.disabled && field.type !== 'checkbox' &&
      !forms[1].contains(field) && String(field.value || '').trim() !== '');
  }

  // Where the tab stands, by positive marks of each page: login, result (the issued invoice with
  // its buttons), dialog (one over the page, other than a new form's ticket panel: its title,
  // text and buttons), form_blank, form_filled, hall, workbench; else unknown.
  function whereAmI() {
    if (loginPage()) return { place: 'login' };
    const buttons = buttonTexts(document);
    if (buttons.includes('发票下载PDF') && buttons.includes('继续开票')) return { place: 'result' };
    const dialog = shownAll('.t-dialog, .el-message-box, .el-dialog')
      .find((d) => dialogTitle(d) !== PANEL_TITLE && !K.collapse(textOf(d)).startsWith(PANEL_TITLE));
    if (dialog) {
      return { place: 'dialog', title: dialogTitle(dialog), text: K.collapse(textOf(dialog)).slice(0, 120),
        buttons: buttonTexts(dialog) };
    }
    const forms = document.querySelectorAll('form.form-list-wrap__form');
    if (makeoutHeader() === 'BLUE_INVOICE_PAGE' && forms.length >= 2 && buttons.includes('发票开具')) {
      return { place: formFilled(forms) ? 'form_filled' : 'form_blank' };
    }
    const header = document.querySelector('div.second-level-header__left-title span');
    if (header && K.isVisible(header) && K.collapse(textOf(header)) === '发票业务') return { place: 'hall' };
    if (shownAll('.leftTopItem').length > 0) return { place: 'workbench' };
    return { place: 'unknown' };
  }

  function formPresent() {
    return document.querySelector('input[placeholder*="请输入"], .form-list-wrap__form') !== null;
  }

  return {
    makeoutHeader, loginPage, entryTile, hasDialog, dialogDisplayed, openTicketSelect, ordinaryOptionShown,
    ordinaryOptions, confirmButtonReady, keyboardPickOrdinary, selectShowsOrdinary, confirmTicketDialog, formPresent,
    whereAmI,
  };
})
