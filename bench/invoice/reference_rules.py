"""The line rules written with Python's decimal module: the reference the C++ rules are held to.

Same choices as the client where the rules leave room: not-a-number, infinities and absurd sizes
read as text, and display never rounds (normalize() would round to the context's precision).
"""

from decimal import Decimal, InvalidOperation, ROUND_HALF_EVEN, ROUND_HALF_UP

MONEY_QUANT = Decimal("0.01")
UNIT_PRICE_QUANT = Decimal("0.000001")
MAX_EXPONENT = 1000
MAX_DIGITS = 1000


def decimal_or_none(value):
    text = "" if value is None else str(value).strip()
    if not text:
        return None
    try:
        number = Decimal(text)
    except (InvalidOperation, ValueError):
        return None
    if not number.is_finite():
        return None
    sign, digits, exponent = number.as_tuple()
    if abs(exponent) > MAX_EXPONENT or len(digits) > MAX_DIGITS:
        return None
    return number


def format_decimal_display(value):
    text = "" if value is None else str(value).strip()
    if not text:
        return ""
    number = decimal_or_none(text)
    if number is None:
        return text
    plain = format(number, "f")
    if "." in plain:
        plain = plain.rstrip("0").rstrip(".")
    if plain in ("-0", ""):
        plain = "0"
    return plain


format_quantity_display = format_decimal_display


def recalculate_invoice_line(quantity, unit_price, amount, prefer_amount=False):
    qty = decimal_or_none(quantity)
    if qty is None or qty <= 0:
        qty = Decimal("1")
    price = decimal_or_none(unit_price)
    total = decimal_or_none(amount)
    if prefer_amount and total is not None and total > 0:
        new_price = (total / qty).quantize(UNIT_PRICE_QUANT, rounding=ROUND_HALF_UP)
        new_amount = total.quantize(MONEY_QUANT, rounding=ROUND_HALF_EVEN)
    elif price is not None and price > 0:
        new_price = price.quantize(UNIT_PRICE_QUANT, rounding=ROUND_HALF_UP)
        new_amount = (qty * new_price).quantize(MONEY_QUANT, rounding=ROUND_HALF_EVEN)
    elif total is not None and total > 0:
        new_price = (total / qty).quantize(UNIT_PRICE_QUANT, rounding=ROUND_HALF_UP)
        new_amount = total.quantize(MONEY_QUANT, rounding=ROUND_HALF_EVEN)
    else:
        new_price = Decimal("0")
        new_amount = Decimal("0")
    return {
        "quantity": format_quantity_display(qty),
        "unit_price": format_decimal_display(new_price),
        "amount": format_decimal_display(new_amount),
    }
