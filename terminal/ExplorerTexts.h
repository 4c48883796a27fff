// The texts and rules of the main window that tests pin without a window:
// the caption, the HTML status line, the news address and whether the
// reference quote board has anything to show. All texts are GBK.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TCustomerItem;
class TProducts;
class TSYSResources;

// The system parameter whose value (plus kRiskWarnMargin) turns the status
// line red, and its default.
inline constexpr const char* kParamAccountForceSell = "Account_ForceSell";
inline constexpr int kDefaultAccountForceSell = 70;
inline constexpr int kRiskWarnMargin = 20;

// A product whose Seq is at least this is quoted on the reference board.
inline constexpr int kReferenceSeq = 1000;

// The two paths of the news feed below the news server's address.
inline constexpr const char* kNewsPathChinese = "/CHS/news/content/xml/rss.xml";
inline constexpr const char* kNewsPathEnglish = "/EN/news/content/xml/rss.xml";

// "SoftName (kind) CustId(FirstName)": the kind is the global text of
// "PRACTICE" for a practice account (itype 0), else of "LIVE". The customer's
// texts are taken literally.
std::string ExplorerCaption(TSYSResources& resources, std::string_view softName, const TCustomerItem& customer);

// Characters that would be markup become entities (& < > "). GBK is safe to
// escape byte by byte: no second byte of a double-byte character is below 0x40.
std::string HtmlEscape(std::string_view text);

// The status line: the account, balance, equity, floating profit, usable and
// used margin and the risk rate, every value escaped; wrapped in red when the
// risk rate is not 0 and below ForceSell + kRiskWarnMargin.
std::string CustInfoHtml(const TCustomerItem& customer, int forceSell);
// True when the status line of this risk rate is red.
bool RiskRateWarns(double riskRate, int forceSell);

// The news feed's address: the server's address and the path of the language
// (LanguageCode 1: Chinese, else English); empty without a server address.
std::string NewsFeedUrl(std::string_view newsServer, std::uint8_t languageCode);

// True when some product (in list order) belongs on the reference board.
bool HasReferenceProducts(TProducts& products);
