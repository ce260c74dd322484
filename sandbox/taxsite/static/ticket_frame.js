// The ticket-type dialog page shown inside an iframe: it reports the choice to its parent.
"use strict";

UI.setScale(Number(new URLSearchParams(location.search).get("scale") || "1"));
TicketDialog.open(document.body, (ticketType) => {
  parent.postMessage({ kind: "ticket-dialog", ticketType }, location.origin);
});
