// The page of an issued invoice: its number and its buyer's name, each read by a chain of rules
// from the most to the least specific. An element's "trimmed text" is what the browser-control
// library reads as an element's text (K.elementText); text content is the raw DOM text. One
// function expression that receives the DOM helpers (K).
(function (K) {
  'use strict';

  const NUMBER_LABEL = '数电发票号码';
  const BUYER_LABEL = '购方名称';
  const SEPARATORS = [':', '：'];
  const CJK = /[\u4e00-\u9fff]/;

  const digits = (text) => String(text).replace(/\D+/g, '');
  const labelled = (label) => K.matchAll({ kind: 'text_contains', value: label });
  const everyElement = () => Array.from(document.querySelectorAll('*'));

  // The digits between the first and the second separator, when at least 10.
  function numberBetweenSeparators(text) {
    for (const separator of SEPARATORS) {
      if (!text.includes(separator)) continue;
      const found = digits((text.split(separator)[1] || '').trim());
      if (found.length >= 10) return found;
    }
    return null;
  }

  function invoiceNumber() {
    for (const label of labelled(NUMBER_LABEL)) {
      const sibling = label.nextElementSibling;
      if (sibling) {
        const found = digits(K.elementText(sibling));
        if (found.length >= 10) return found;
      }
      const parent = label.parentElement;
      if (parent) {
        const text = K.elementText(parent);
        const found = text.includes(NUMBER_LABEL) ? numberBetweenSeparators(text) : null;
        if (found) return found;
      }
    }
    for (const el of everyElement()) {
      const text = K.elementText(el);
      const found = text.includes(NUMBER_LABEL) ? numberBetweenSeparators(text) : null;
      if (found) return found;
    }
    for (const el of everyElement()) {
      const text = el.textContent || '';
      if (!text.includes(NUMBER_LABEL)) continue;
      const parts = text.split(/[:：]/);
      if (parts.length > 1 && digits(parts[1]).length >= 10) return digits(parts[1]);
    }
    for (const el of everyElement()) {
      const run = /\d{20}/.exec(K.elementText(el));
      if (run) return run[0];
    }
    return null;
  }

  const plausibleName = (name) => !!name && CJK.test(name) && name.length >= 2 && name.length <= 50;

  // The part after the first separator (up to the next one), trimmed and cut at the first blank.
  function nameAfterSeparator(text) {
    for (const separator of SEPARATORS) {
      if (!text.includes(separator)) continue;
      const part = (text.split(separator)[1] || '').trim().split(/\s/)[0].split('\n')[0];
      if (part) return part;
    }
    return null;
  }

  function buyerName() {
    for (const label of labelled(BUYER_LABEL)) {
      const sibling = label.nextElementSibling;
      if (sibling) {
        const text = K.elementText(sibling);
        if (plausibleName(text)) return text;
      }
      const parent = label.parentElement;
      if (parent) {
        const text = K.elementText(parent);
        const name = text.includes(BUYER_LABEL) ? nameAfterSeparator(text) : null;
        if (name) return name;
      }
    }
    for (const el of everyElement()) {
      const text = K.elementText(el);
      const name = text.includes(BUYER_LABEL) ? nameAfterSeparator(text) : null;
      if (plausibleName(name)) return name;
    }
    for (const el of everyElement()) {
      const text = el.textContent || '';
      if (!text.includes(BUYER_LABEL)) continue;
      const parts = text.split(/[:：]/);
      const name = parts.length > 1 ? parts[1].trim().split(/\s/)[0] : '';
      if (name) return name;
    }
    for (const el of everyElement()) {
      const text = K.elementText(el);
      if (!text.includes('名称') || text.length < 6 || text.length > 99) continue;
      const name = nameAfterSeparator(text);
      if (plausibleName(name)) return name;
    }
    return null;
  }

  const QUESTION_ROOT = '.invoice-makeout-confirm-dialog';
  const buttonText = (b) => K.collapse(b.textContent);

  // A question the site asks after "发票开具" and waits on: a shown dialog of the make-out form's
  // confirmation area with both "取消" and "确定". Its title, text and buttons, or null.
  function openQuestion() {
    const root = document.querySelector(QUESTION_ROOT);
    if (!root) return null;
    for (const dialog of root.querySelectorAll('.t-dialog')) {
      if (!K.isVisibleOnScreen(dialog)) continue;
      const buttons = Array.from(dialog.querySelectorAll('button, .t-button')).filter(K.isVisible).map(buttonText);
      if (!buttons.includes('取消') || !buttons.includes('确定')) continue;
      const header = dialog.querySelector('.t-dialog__header');
      const body = dialog.querySelector('.t-dialog__body');
      return { title: header ? K.collapse(header.textContent) : '', text: K.collapse(body ? body.textContent : dialog.textContent),
        buttons };
    }
    return null;
  }

  // Answers the open question with "取消"; false when there is none.
  function cancelQuestion() {
    if (!openQuestion()) return false;
    const root = document.querySelector(QUESTION_ROOT);
    const cancel = Array.from(root.querySelectorAll('.t-dialog button, .t-dialog .t-button'))
      .find((b) => K.isVisible(b) && buttonText(b) === '取消');
    if (!cancel) return false;
    K.userClick(cancel, 'events');
    return true;
  }

  // Positive marks of the page after an invoice was issued.
  function resultShown() {
    return location.pathname.includes('invoice-result') ||
      K.matchAll({ kind: 'text_contains', value: '发票下载PDF' }).some(K.isVisible);
  }

  return { invoiceNumber, buyerName, openQuestion, cancelQuestion, resultShown };
})
