// The events of the IMS engine to its state listener, the P-CSCF discoverer's failures among
// them. The discoverer's values: 5 object, 8 socket, 9 bind, 10 send, 11 receive, 13 no MAC,
// 14 undecodable DHCP reply, 15 DHCP reply without SIP server, 16 DHCP time-out, 17 no DNS
// server, 18 undecodable DNS answer, 19 DNS error answer, 20 empty DNS answer, 21 DNS
// time-out, 22 other.
#ifndef REGISTERENGINEPROVIDER_TSIMSEVENT_H
#define REGISTERENGINEPROVIDER_TSIMSEVENT_H

enum TS_IMS_EVENT : int {
  IMS_EVENT_NONE = 0,
  IMS_EVENT_TCP_CONNECTED = 1,
  IMS_EVENT_TCP_CLOSED = 2,
  IMS_EVENT_PROXY_DISCOVERY_START = 3,
  IMS_EVENT_PROXY_DISCOVERED = 4,
  // Stack errors: 5 from code 5, 6 from code 1, 7 from code 4, 22 from codes 0, 2, 3, 6.
  IMS_EVENT_STACK_ERROR_5 = 5,
  IMS_EVENT_STACK_ERROR_6 = 6,
  IMS_EVENT_STACK_ERROR_7 = 7,
  IMS_EVENT_DNS_EMPTY_ANSWER = 20,
  IMS_EVENT_STACK_ERROR_22 = 22,
};

#endif
