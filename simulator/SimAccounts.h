// The accounts and companies the development server starts with.
//
// Every demo account, its password and its terms are named here and nowhere
// else. The clear passwords exist only as these constants, for the people and
// tests that log in; the server itself keeps only their hashes.
#pragma once

// A practice account (account type 0).
inline constexpr char kSimPracticeCustId[] = "800001";
inline constexpr char kSimPracticePassword[] = "demo800";
inline constexpr double kSimPracticeStartBalance = 100000;

// A live account (account type 1).
inline constexpr char kSimLiveCustId[] = "900001";
inline constexpr char kSimLivePassword[] = "live900";
inline constexpr double kSimLiveStartBalance = 10000;

// Practice accounts opened by registration get ids counting up from here;
// their password is their id, as the registration dialog tells the trader.
inline constexpr int kSimFirstRegisteredId = 800101;

// The root company and the own company of every account.
inline constexpr char kSimRootCompId[] = "root";
inline constexpr char kSimOwnCompId[] = "DX01";
// Lot sizes the order dialogs offer for the own company.
inline constexpr char kSimOwnQtyList[] = "1;2;3;5;10;20;50";
// Prefix of the bill ids the server gives (a bill id fits the 12 bytes of a
// trade result).
inline constexpr char kSimOrderIdPrefix[] = "DX";

// Terms of every account.
inline constexpr int kSimAccountUnitSize = 100000;  // one lot is one DAmount
inline constexpr int kSimAccountLeverage = 100;
inline constexpr int kSimAccountDefaultQty = 1;
inline constexpr char kSimAccountCurrency[] = "USD";
