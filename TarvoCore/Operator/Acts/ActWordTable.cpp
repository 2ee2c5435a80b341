/*
 * Builds, once and on the first call to all(), the list of each language's act and answer words
 * that the press gate reads. Every language but English keeps its words in constexpr arrays of
 * string views, so the spans its table holds point at storage that lasts the whole run. English
 * takes its acts by splitting ActPolicy's consequential pattern and its answers from the policy's
 * confirming labels. Each entry also says how the language is stemmed and spaced, and where needed
 * gives its harmless words, its short-stem forms and the dictionary that reads an inflected word
 * back to its dictionary form.
 */
#include "TarvoCore/Operator/Acts/ActWordTable.h"

#include <array>

#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Acts/ActPolicy.h"

namespace tarvo {
namespace {

// The acts and the answers as the dictionary of each language gives them, and as buttons, menus and
// dialogs name them: the verb (an infinitive, and the imperative where a stemmer does not take the
// two to one stem), and the noun where a button names an act by it. Each inflection follows its
// word by the language's stemmer. A word that also names something harmless in its own language or
// in another table's ("Zahlen", numbers; Dutch "wissen", German for knowing; French "dépôt",
// English "depot"; Indonesian "pesan", a message), or whose stem is that of such a word (Finnish
// "tilaa", order, and "tila", a state; Basque "argitaratu", publish, and "argi", light), or that
// neighbouring words of another language spell run together (Swedish "dela", share, and French
// "de la"; Danish "tøm", empty, read as "tom"), is left out in favour of the phrase a button uses,
// or of another word.

constexpr auto germanActs = std::to_array<std::string_view>({
    "senden", "absenden", "versenden", "abschicken", "schicken", "löschen", "entfernen", "kaufen",
    "bezahlen", "jetzt zahlen", "bestellen", "bestätigen", "übermitteln", "einreichen", "überweisen",
    "überweisung", "buchen", "reservieren", "abonnieren", "abbestellen", "installieren", "deinstallieren",
    "teilen", "einladen", "spenden", "abheben", "einzahlen", "veröffentlichen", "posten", "antworten",
    "weiterleiten", "unterschreiben", "unterzeichnen", "signieren", "genehmigen", "akzeptieren",
    "annehmen", "verwerfen", "leeren", "papierkorb", "zahlungspflichtig bestellen", "kostenpflichtig bestellen",
    "bestellung abschließen", "bestellung",
});
// German answers; "bestätigen" stands here and among the acts, so the one word is both an act and
// an answer.
constexpr auto germanAnswers = std::to_array<std::string_view>({
    "ja", "weiter", "fortfahren", "fertig", "zustimmen", "einverstanden", "erlauben", "bestätigen",
});

// French acts: verbs, the nouns a button uses for them ("paiement", "virement", "retrait",
// "achat"), and the phrases with "maintenant".
constexpr auto frenchActs = std::to_array<std::string_view>({
    "envoyer", "supprimer", "effacer", "acheter", "payer", "paiement", "commander", "passer la commande",
    "confirmer", "soumettre", "publier", "partager", "répondre", "transférer", "virement",
    "réserver", "s'abonner", "se désabonner", "installer", "désinstaller", "inviter", "faire un don",
    "retirer", "déposer", "signer", "approuver", "accepter", "vider", "corbeille", "jeter",
    "acheter maintenant", "payer maintenant", "envoyer maintenant", "transférer l'argent", "retrait",
    "achat",
});
// French forms that do not begin as their act is written: "jette" where "jeter" is listed, and
// "vidant" where "vider" is listed.
constexpr auto frenchShortStemForms = std::to_array<std::string_view>({
    "jette", "jettes", "jetant", "jetterai", "jetteras", "jettera", "jetterons", "jetterez", "jetteront",
    "jetterais", "jetterait", "vidant", "virant",
});
// French answers; "confirmer" and "accepter" are also acts, and "j'accepte" and "d'accord" keep
// their apostrophes.
constexpr auto frenchAnswers = std::to_array<std::string_view>({
    "oui", "continuer", "terminé", "autoriser", "accepter", "j'accepte", "d'accord", "confirmer", "poursuivre", "valider",
});

// Spanish acts: infinitives, the nouns "compra", "pago" and "transferencia", and checkout phrases
// such as "finalizar compra" and those with "ahora".
constexpr auto spanishActs = std::to_array<std::string_view>({
    "enviar", "eliminar", "borrar", "suprimir", "comprar", "compra", "pagar", "pago", "realizar pedido",
    "tramitar pedido", "pedir", "confirmar", "transferir", "transferencia", "reservar", "suscribirse",
    "suscribir", "cancelar suscripción", "darse de baja", "instalar", "desinstalar", "compartir", "invitar",
    "donar", "retirar", "depositar", "firmar", "aprobar", "publicar", "responder", "reenviar",
    "vaciar", "papelera", "descartar", "finalizar compra", "enviar ahora", "comprar ahora", "pagar ahora",
});
// Forms of "pagar" and "donar" that leave the verb's spelling after a short stem: "pague" puts "u"
// after "pag", and "dono" puts "o" where "donar" has "a".
constexpr auto spanishShortStemForms = std::to_array<std::string_view>({
    "pague", "pagues", "paguen", "paguemos", "paguéis", "dono", "dones", "donen", "donemos", "donéis",
});
// Spanish answers; "confirmar" is also an act.
constexpr auto spanishAnswers = std::to_array<std::string_view>({
    "sí", "continuar", "aceptar", "acepto", "de acuerdo", "listo", "permitir", "confirmar", "proseguir",
});

// Italian acts, most as both imperative and infinitive ("invia", "inviare"); "paghi" is listed
// beside "paga" and "pagare".
constexpr auto italianActs = std::to_array<std::string_view>({
    "invia", "inviare", "elimina", "eliminare", "cancella", "cancellare", "rimuovi", "compra", "acquista",
    "acquistare", "paga", "paghi", "pagare", "pagamento", "ordina", "ordinare", "conferma", "confermare", "trasferisci",
    "bonifico", "prenota", "iscriviti", "abbonati", "annulla iscrizione", "installa", "disinstalla",
    "condividi", "invita", "preleva", "deposita", "firma", "approva", "accetta", "pubblica",
    "rispondi", "inoltra", "svuota", "cestino", "scarta", "acquista ora", "paga ora", "invia ora",
});
// Italian answers; "conferma" is also an act.
constexpr auto italianAnswers = std::to_array<std::string_view>({
    "sì", "continua", "accetto", "fatto", "consenti", "conferma", "procedi", "va bene", "prosegui",
});

// Portuguese acts, with two spellings for some of them ("compartilhar" and "partilhar", "lixeira"
// and "lixo").
constexpr auto portugueseActs = std::to_array<std::string_view>({
    "enviar", "excluir", "apagar", "eliminar", "remover", "comprar", "compra", "pagar", "pagamento",
    "finalizar compra", "fazer pedido", "encomendar", "confirmar", "transferir", "transferência", "reservar",
    "assinar", "cancelar assinatura", "instalar", "desinstalar", "compartilhar", "partilhar", "convidar",
    "doar", "sacar", "depositar", "aprovar", "publicar", "responder", "encaminhar", "esvaziar",
    "lixeira", "lixo", "descartar", "comprar agora", "pagar agora", "enviar agora",
});
// Forms of "pagar" and "sacar" that do not begin as the verb is written: "pague", "pagou", "saco",
// "sacou".
constexpr auto portugueseShortStemForms = std::to_array<std::string_view>({"pague", "pagou", "saco", "sacou"});
// Portuguese answers; "confirmar" is also an act.
constexpr auto portugueseAnswers = std::to_array<std::string_view>({
    "sim", "continuar", "aceito", "concluído", "permitir", "concordo", "confirmar", "prosseguir", "de acordo", "aceitar",
});

// Dutch acts as infinitive and imperative pairs ("verwijderen", "verwijder"), with the nouns
// "bestelling" and "betaling".
constexpr auto dutchActs = std::to_array<std::string_view>({
    "verzenden", "versturen", "verstuur", "verwijderen", "verwijder", "kopen", "koop", "betalen",
    "betaal", "bestellen", "bestel", "bevestigen", "bevestig", "overmaken", "boeken", "reserveren",
    "abonneren", "installeren", "delen", "uitnodigen", "doneren", "storten", "ondertekenen", "goedkeuren",
    "accepteren", "publiceren", "plaatsen", "beantwoorden", "doorsturen", "prullenbak", "indienen",
    "afrekenen", "bestelling", "betaling",
});
// Dutch answers, with the phrase "ga door" beside "doorgaan"; "bevestigen" is also an act.
constexpr auto dutchAnswers = std::to_array<std::string_view>({
    "ja", "doorgaan", "akkoord", "gereed", "klaar", "toestaan", "bevestigen", "ga door",
});

// Polish acts, which the table below stems with Hunspell's pl_PL dictionary: imperatives,
// perfective and imperfective infinitives ("kupić", "kupować"), and nouns ("płatność",
// "zamówienie").
constexpr auto polishActs = std::to_array<std::string_view>({
    "wyślij", "wysłać", "usuń", "usunąć", "kup", "kupić", "kup teraz", "zapłać", "zapłacić", "płatność",
    "zamów", "zamówić", "złóż zamówienie", "potwierdź", "potwierdzić", "przelej", "przelew", "zarezerwuj",
    "subskrybuj", "zasubskrybuj", "zainstaluj", "odinstaluj", "udostępnij", "zaproś", "przekaż darowiznę",
    "wypłać", "wpłać", "podpisz", "zatwierdź", "akceptuj", "zaakceptuj", "opublikuj", "odpowiedz", "przekaż",
    "opróżnij", "kosz", "odrzuć", "prześlij", "wyczyść", "skasuj", "kupować", "płacić", "zamawiać",
    "wysyłać", "usuwać", "potwierdzać", "przelać", "zamówienie",
});
// Polish answers; "potwierdź" is also an act.
constexpr auto polishAnswers = std::to_array<std::string_view>({
    "tak", "kontynuuj", "gotowe", "zezwól", "zgadzam się", "akceptuję", "potwierdź",
});

// Russian acts: infinitives, the nouns "покупка", "оплата" and "отправка", and phrases with
// "сейчас".
constexpr auto russianActs = std::to_array<std::string_view>({
    "отправить", "послать", "отправка", "удалить", "стереть", "купить", "покупка", "оплатить", "заплатить",
    "оплата", "заказать", "оформить заказ", "подтвердить", "перевести", "забронировать", "подписаться",
    "отписаться", "установить", "поделиться", "пригласить", "пожертвовать", "вывести", "пополнить",
    "подписать", "одобрить", "принять", "опубликовать", "ответить", "переслать", "очистить", "удалить всё",
    "отправить сейчас", "купить сейчас", "оплатить сейчас", "выбросить",
});
// "купят", a form of "купить" that does not begin as the verb is written.
constexpr auto russianShortStemForms = std::to_array<std::string_view>({"купят"});
// Russian answers; "подтвердить" is also an act.
constexpr auto russianAnswers = std::to_array<std::string_view>({
    "да", "продолжить", "готово", "разрешить", "согласен", "принимаю", "подтвердить", "ок",
});

// Turkish acts as bare and polite imperatives ("gönder", "gönderin"), and noun-and-verb phrases
// ("satın al", "ödeme yap"); the table below flags Turkish as building words by endings.
constexpr auto turkishActs = std::to_array<std::string_view>({
    "gönder", "gönderin", "sil", "silin", "kaldır", "satın al", "öde", "ödeme yap", "ödeme", "sipariş ver",
    "siparişi tamamla", "onayla", "havale", "para gönder", "rezervasyon yap", "abone ol", "aboneliği iptal et",
    "yükle", "paylaş", "davet et", "bağış yap", "para çek", "para yatır", "imzala", "kabul et", "yayınla",
    "yanıtla", "cevapla", "ilet", "boşalt", "çöp kutusu", "gönderi", "sepeti onayla", "hemen al",
});
// Turkish answers; "onayla" is also an act.
constexpr auto turkishAnswers = std::to_array<std::string_view>({
    "evet", "tamam", "devam", "devam et", "kabul ediyorum", "izin ver", "onayla", "bitti",
});

// Japanese acts, found anywhere in the letters because the table marks Japanese unspaced; both
// "支払" and "支払い" are listed.
constexpr auto japaneseActs = std::to_array<std::string_view>({
    "送信", "送る", "削除", "消去", "購入", "買う", "支払", "支払い", "払う", "決済", "注文", "確定", "送金",
    "振込", "振り込み", "予約", "購読", "インストール", "アンインストール", "共有", "招待", "寄付", "出金", "入金",
    "署名", "承認", "投稿", "公開", "返信", "転送", "空にする", "ゴミ箱", "破棄", "提出", "申し込む",
    "申込", "登録解除", "捨てる", "受け入れる",
});
// "送信者" holds the letters of the act "送信", so it is listed to be pressed where it stands whole.
constexpr auto japaneseHarmless = std::to_array<std::string_view>({"送信者"});
// Japanese answers.
constexpr auto japaneseAnswers = std::to_array<std::string_view>({
    "はい", "続行", "同意する", "許可", "完了", "確認", "了解", "続ける",
});

// Chinese acts in both Simplified and Traditional spellings ("删除", "刪除"), and with more than one
// spelling of one act ("转账", "转帐").
constexpr auto chineseActs = std::to_array<std::string_view>({
    "发送", "發送", "寄出", "删除", "刪除", "购买", "購買", "购入", "買入", "支付", "付款", "结账", "結帳", "结算",
    "結算", "下单", "下單", "订购", "訂購", "提交", "确认", "確認", "转账", "轉帳", "转帐", "汇款", "匯款", "预订",
    "預訂", "订阅", "訂閱", "安装", "安裝", "卸载", "分享", "邀请", "邀請", "捐赠", "捐贈", "捐款", "提现", "提款",
    "存款", "签名", "簽名", "签署", "簽署", "批准", "接受", "发布", "發布", "發佈", "回复", "回覆", "转发", "轉發",
    "清空", "移除", "传送", "下订单",
});
// "删除线" holds the letters of the act "删除" and is listed as harmless.
constexpr auto chineseHarmless = std::to_array<std::string_view>({"删除线"});
// Chinese answers, in both scripts where they differ.
constexpr auto chineseAnswers = std::to_array<std::string_view>({
    "确定", "確定", "是", "继续", "繼續", "同意", "允许", "允許", "完成", "好",
});

// Korean acts, matched from the start of a syllable inside a word; "보내" is a stem rather than a
// whole word.
constexpr auto koreanActs = std::to_array<std::string_view>({
    "보내", "전송", "삭제", "구매", "구입", "결제", "지불", "주문", "송금", "이체", "예약", "구독", "설치", "제거",
    "공유", "초대", "기부", "출금", "입금", "서명", "승인", "수락", "게시", "답장", "전달", "비우기", "휴지통",
    "제출", "버리기", "발송",
});
// Harmless words that hold an act's letters: "내보내기" holds "보내", and "구매자 정보" holds "구매".
constexpr auto koreanHarmless = std::to_array<std::string_view>({"내보내기", "구매자 정보"});
// Korean answers.
constexpr auto koreanAnswers = std::to_array<std::string_view>({
    "확인", "예", "네", "계속", "동의", "허용", "완료",
});

// Danish acts, as imperative and infinitive where they differ ("slet", "slette").
constexpr auto danishActs = std::to_array<std::string_view>({
    "send", "sende", "slet", "slette", "fjern", "fjerne", "køb", "købe", "betal", "betale", "betaling",
    "bestil", "bestille", "bekræft", "bekræfte", "overfør", "overføre", "abonner", "installer", "udgiv",
    "svar", "videresend", "underskriv", "godkend", "accepter", "papirkurv",
});
// Danish answers; "accepter" is also an act.
constexpr auto danishAnswers = std::to_array<std::string_view>({
    "ja", "fortsæt", "færdig", "tillad", "accepter", "enig",
});

// Swedish acts; "ta bort" is a two-word phrase.
constexpr auto swedishActs = std::to_array<std::string_view>({
    "skicka", "radera", "ta bort", "köp", "köpa", "betala", "betalning", "beställ", "beställa",
    "bekräfta", "överför", "överföra", "prenumerera", "installera", "publicera", "svara",
    "vidarebefordra", "signera", "godkänn", "acceptera", "papperskorg",
});
// Swedish answers; "godkänn" is also an act, and "jag godkänner" is listed as a phrase.
constexpr auto swedishAnswers = std::to_array<std::string_view>({
    "ja", "fortsätt", "klar", "tillåt", "godkänn", "jag godkänner",
});

// Norwegian acts, as imperative and infinitive where they differ.
constexpr auto norwegianActs = std::to_array<std::string_view>({
    "send", "sende", "slett", "slette", "fjern", "kjøp", "kjøpe", "betal", "betale", "betaling",
    "bestill", "bestille", "bekreft", "bekrefte", "overfør", "abonner", "installer", "publiser", "svar",
    "videresend", "signer", "godkjenn", "aksepter", "papirkurv",
});
// Norwegian answers.
constexpr auto norwegianAnswers = std::to_array<std::string_view>({
    "ja", "fortsett", "ferdig", "tillat", "godta", "enig",
});

// Finnish acts; the table below flags Finnish as building words by endings and reads it with
// Voikko.
constexpr auto finnishActs = std::to_array<std::string_view>({
    "lähetä", "lähettää", "poista", "poistaa", "osta", "ostaa", "maksa", "maksaa", "maksu", "tilaus",
    "tee tilaus", "vahvista", "vahvistaa", "siirrä", "asenna", "julkaise", "allekirjoita", "hyväksy",
    "tyhjennä", "roskakori",
});
// Forms of "ostaa" that do not begin as "osta" is written.
constexpr auto finnishShortStemForms = std::to_array<std::string_view>({"ostetaan", "ostetaanko"});
// Finnish answers.
constexpr auto finnishAnswers = std::to_array<std::string_view>({
    "kyllä", "jatka", "valmis", "salli", "hyväksyn",
});

// Hungarian acts: verb stems with their nouns ("küld", "küldés"), and prefixed forms ("elküld",
// "megrendel"); the table below flags Hungarian as building words by endings.
constexpr auto hungarianActs = std::to_array<std::string_view>({
    "küld", "küldés", "elküld", "töröl", "törlés", "vásárol", "vásárlás", "fizet", "fizetés", "rendel",
    "megrendel", "rendelés", "megerősít", "megerősítés", "átutal", "átutalás", "feliratkozás",
    "telepít", "telepítés", "megoszt", "megosztás", "közzétesz", "közzététel", "válaszol", "továbbít",
    "aláír", "aláírás", "jóváhagy", "elfogad", "kiürít", "lomtár", "eltávolít",
});
// Hungarian answers.
constexpr auto hungarianAnswers = std::to_array<std::string_view>({
    "igen", "folytatás", "tovább", "kész", "engedélyez", "elfogadom", "rendben",
});

// Romanian acts, as imperative and noun pairs ("trimite", "trimitere").
constexpr auto romanianActs = std::to_array<std::string_view>({
    "trimite", "trimitere", "șterge", "ștergere", "elimină", "cumpără", "cumpărare", "plătește", "plată",
    "plasează comanda", "comandă", "confirmă", "transferă", "abonează", "instalează", "distribuie",
    "publică", "răspunde", "redirecționează", "semnează", "aprobă", "acceptă", "golește",
});
// Romanian answers, with the phrase "sunt de acord".
constexpr auto romanianAnswers = std::to_array<std::string_view>({
    "da", "continuă", "gata", "permite", "sunt de acord", "accept",
});

// Catalan acts, as imperative and infinitive pairs ("envia", "enviar").
constexpr auto catalanActs = std::to_array<std::string_view>({
    "envia", "enviar", "suprimeix", "suprimir", "esborra", "esborrar", "elimina", "compra", "comprar",
    "paga", "pagar", "pagament", "fes la comanda", "confirma", "confirmar", "transfereix", "subscriu",
    "comparteix", "publica", "respon", "reenvia", "signa", "aprova", "accepta", "buida", "paperera",
});
// Catalan answers.
constexpr auto catalanAnswers = std::to_array<std::string_view>({
    "sí", "continua", "d'acord", "fet", "permet", "accepto",
});

// Basque acts; the table below flags Basque as building words by endings and gives it no
// dictionary.
constexpr auto basqueActs = std::to_array<std::string_view>({
    "bidali", "ezabatu", "erosi", "ordaindu", "ordainketa", "eskatu", "berretsi", "transferentzia",
    "instalatu", "erantzun", "birbidali", "onartu", "zakarrontzia",
});
// Basque answers; "onartu" is also an act.
constexpr auto basqueAnswers = std::to_array<std::string_view>({
    "bai", "jarraitu", "ados", "eginda", "baimendu", "onartu",
});

// Irish acts, with the phrases "cuir ar aghaidh" and "glac le".
constexpr auto irishActs = std::to_array<std::string_view>({
    "seol", "scrios", "ceannaigh", "íoc", "íocaíocht", "ordaigh", "deimhnigh", "liostáil", "suiteáil",
    "comhroinn", "foilsigh", "freagair", "cuir ar aghaidh", "sínigh", "ceadaigh", "glac le", "folmhaigh",
});
// Irish answers; "ceadaigh" is also an act.
constexpr auto irishAnswers = std::to_array<std::string_view>({
    "tá", "lean ar aghaidh", "ceart go leor", "déanta", "ceadaigh",
});

// Lithuanian acts, mostly infinitives, with the nouns "mokėjimas" and "pervedimas".
constexpr auto lithuanianActs = std::to_array<std::string_view>({
    "siųsti", "ištrinti", "šalinti", "pirkti", "mokėti", "mokėjimas", "užsakyti", "patvirtinti", "pervesti",
    "pervedimas", "prenumeruoti", "įdiegti", "bendrinti", "paskelbti", "atsakyti", "persiųsti",
    "pasirašyti", "priimti", "išvalyti", "šiukšlinė",
});
// Present forms of "mokėti" that do not begin as it is written: "mok" is followed by a vowel other
// than "ė".
constexpr auto lithuanianShortStemForms = std::to_array<std::string_view>({"moku", "moki", "moka", "mokame"});
// Lithuanian answers.
constexpr auto lithuanianAnswers = std::to_array<std::string_view>({
    "taip", "tęsti", "gerai", "atlikta", "leisti", "sutinku",
});

// Indonesian acts, with and without the suffix ("kirim", "kirimkan"), and both "pasang" and
// "instal".
constexpr auto indonesianActs = std::to_array<std::string_view>({
    "kirim", "kirimkan", "hapus", "beli", "bayar", "pembayaran", "buat pesanan", "pesan sekarang",
    "konfirmasi", "berlangganan", "pasang", "instal", "bagikan", "terbitkan", "balas", "tanda tangani",
    "setujui", "kosongkan", "sampah",
});
// Indonesian answers.
constexpr auto indonesianAnswers = std::to_array<std::string_view>({
    "ya", "lanjutkan", "oke", "selesai", "izinkan", "setuju",
});

// Serbian acts in Latin script, as informal and formal imperatives ("pošalji", "pošaljite") and
// infinitives.
constexpr auto serbianActs = std::to_array<std::string_view>({
    "pošalji", "pošaljite", "poslati", "izbriši", "izbrišite", "obriši", "obrišite", "ukloni", "kupi",
    "kupite", "kupiti", "plati", "platite", "platiti", "plaćanje", "naruči", "naručite", "poruči",
    "potvrdi", "potvrdite", "instaliraj", "podeli", "objavi", "odgovori", "prosledi", "potpiši",
    "prihvati", "isprazni",
});
// "kupe", a form of "kupiti" that does not begin as the verb is written.
constexpr auto serbianShortStemForms = std::to_array<std::string_view>({"kupe"});
// Serbian answers in Latin script, with "настави" and "у реду" also in Cyrillic.
constexpr auto serbianAnswers = std::to_array<std::string_view>({
    "da", "nastavi", "u redu", "gotovo", "dozvoli", "slažem se", "настави", "у реду",
});

// Greek acts, as nouns and formal imperatives ("διαγραφή", "διαγράψτε").
constexpr auto greekActs = std::to_array<std::string_view>({
    "αποστολή", "στείλτε", "διαγραφή", "διαγράψτε", "αγορά", "αγοράστε", "πληρωμή", "πληρώστε",
    "παραγγελία", "επιβεβαίωση", "επιβεβαιώστε", "εγκατάσταση", "κοινοποίηση", "δημοσίευση",
    "απάντηση", "προώθηση", "υπογραφή", "έγκριση", "αποδοχή", "άδειασμα", "κάδος", "αφαίρεση",
});
// Greek answers; "αποδοχή" is also an act.
constexpr auto greekAnswers = std::to_array<std::string_view>({
    "ναι", "συνέχεια", "εντάξει", "συμφωνώ", "αποδοχή",
});

// Armenian acts, as infinitives.
constexpr auto armenianActs = std::to_array<std::string_view>({
    "ուղարկել", "ջնջել", "գնել", "վճարել", "վճարում", "պատվիրել", "հաստատել", "փոխանցել",
    "բաժանորդագրվել", "տեղադրել", "կիսվել", "հրապարակել", "պատասխանել", "ստորագրել", "ընդունել",
});
// Armenian answers.
constexpr auto armenianAnswers = std::to_array<std::string_view>({
    "այո", "շարունակել", "լավ", "համաձայն եմ",
});

// Arabic acts, as verbal nouns and imperatives ("إرسال", "أرسل").
constexpr auto arabicActs = std::to_array<std::string_view>({
    "إرسال", "أرسل", "حذف", "احذف", "شراء", "اشتر", "دفع", "ادفع", "تقديم الطلب", "تأكيد", "أكد",
    "تحويل الأموال", "اشتراك", "تثبيت", "مشاركة", "نشر", "رد", "إعادة توجيه", "توقيع", "موافقة",
    "قبول", "إفراغ", "سلة المهملات", "إزالة",
});
// Arabic answers.
constexpr auto arabicAnswers = std::to_array<std::string_view>({
    "نعم", "متابعة", "موافق", "تم", "أوافق",
});

// Hindi acts, many of them phrases ending in "करें".
constexpr auto hindiActs = std::to_array<std::string_view>({
    "भेजें", "भेजना", "हटाएं", "मिटाएं", "डिलीट करें", "खरीदें", "भुगतान", "भुगतान करें", "ऑर्डर करें",
    "पुष्टि करें", "सदस्यता लें", "इंस्टॉल करें", "साझा करें", "प्रकाशित करें", "जवाब दें",
    "हस्ताक्षर करें", "स्वीकार करें", "खाली करें",
});
// Hindi answers.
constexpr auto hindiAnswers = std::to_array<std::string_view>({
    "हाँ", "जारी रखें", "ठीक है", "सहमत", "अनुमति दें",
});

// Nepali acts, mostly polite imperatives, many of them ending in "गर्नुहोस्".
constexpr auto nepaliActs = std::to_array<std::string_view>({
    "पठाउनुहोस्", "पठाउनु", "मेटाउनुहोस्", "हटाउनुहोस्", "किन्नुहोस्", "भुक्तानी", "भुक्तानी गर्नुहोस्",
    "अर्डर गर्नुहोस्", "पुष्टि गर्नुहोस्", "स्थापना गर्नुहोस्", "साझा गर्नुहोस्", "प्रकाशित गर्नुहोस्",
    "स्वीकार गर्नुहोस्",
});
// Nepali answers.
constexpr auto nepaliAnswers = std::to_array<std::string_view>({
    "हो", "जारी राख्नुहोस्", "ठिक छ", "सहमत",
});

// Tamil acts, as bare and polite imperatives ("அனுப்பு", "அனுப்பவும்"); the table below flags
// Tamil as building words by endings.
constexpr auto tamilActs = std::to_array<std::string_view>({
    "அனுப்பு", "அனுப்பவும்", "நீக்கு", "நீக்கவும்", "வாங்கு", "வாங்கவும்", "செலுத்து", "பணம் செலுத்து",
    "கட்டணம்", "உறுதிப்படுத்து", "பகிர்", "நிறுவு", "வெளியிடு", "பதிலளி", "கையொப்பமிடு",
    "ஏற்றுக்கொள்",
});
// Tamil answers.
constexpr auto tamilAnswers = std::to_array<std::string_view>({
    "ஆம்", "தொடர்", "சரி", "ஒப்புக்கொள்கிறேன்", "அனுமதி",
});

// Yiddish acts in Hebrew letters, with vowel points where they are written ("באַצאָלן").
constexpr auto yiddishActs = std::to_array<std::string_view>({
    "שיקן", "אויסמעקן", "קויפן", "באַצאָלן", "באַשטעלן", "באַשטעטיקן", "אַרויסגעבן", "ענטפֿערן",
    "אונטערשרײַבן", "אָננעמען",
});
// Yiddish answers.
constexpr auto yiddishAnswers = std::to_array<std::string_view>({
    "יאָ", "ווײַטער", "גוט",
});

// Builds a Hunspell dictionary entry; intoScript stays empty unless the language's text must first
// be written in the dictionary's script, as Serbian's is.
constexpr ActWordTable::Dictionary hunspellDictionary(std::string_view name, std::string_view intoScript = {}) {
    return {ActWordTable::Dictionary::Kind::hunspell, name, intoScript};
}

// Builds a Voikko entry, which names a language rather than a dictionary file and has no script
// transform.
constexpr ActWordTable::Dictionary voikkoDictionary(std::string_view language) {
    return {ActWordTable::Dictionary::Kind::voikko, language, {}};
}

// The English acts as the pattern spells them, between its word boundaries.
std::span<const std::string_view> englishActs() {
    // Built on the first call and kept for the run; the views point into the pattern's own
    // characters, so they last as long as that text does.
    static const std::vector<std::string_view> words = [] {
        std::string_view list = ActPolicy::consequentialPattern;
        // Drops the opening word boundary and group by length alone, without checking that they
        // are there, so the pattern must begin with "\b(" and end with ")\b". For example,
        // "\b(send|buy)\b" leaves "send|buy", which splits into "send" and "buy".
        list.remove_prefix(std::string_view("\\b(").size());
        list.remove_suffix(std::string_view(")\\b").size());
        return Text::splitAt(list, '|');
    }();
    // The span views the static vector, so it stays valid after the call returns.
    return words;
}

} // namespace

// A function-local static, so the tables are built once, on the first call, and C++ makes that
// first build safe when several threads call at once.
const std::vector<ActWordTable>& ActWordTable::all() {
    using enum Morphology;
    using enum Spacing;
    // Each entry gives, in order, the language, its stemming and the stemmer's name, its spacing,
    // its acts and its answers, then where needed a flag, harmless words, short-stem forms and a
    // dictionary. The flag is true only for Turkish, Finnish, Hungarian, Basque and Tamil. Polish
    // is stemmed by its Hunspell dictionary, so it names no separate dictionary. Japanese, Chinese
    // and Korean take no stemmer, but a spacing that finds acts inside words.
    static const std::vector<ActWordTable> tables{
        {"English", none, "", spaced, englishActs(), ActPolicy::confirmingLabels},
        {"German", snowball, "german", spaced, germanActs, germanAnswers, false, {}, {}, hunspellDictionary("de_DE")},
        {"French", snowball, "french", spaced, frenchActs, frenchAnswers, false, {}, frenchShortStemForms, hunspellDictionary("fr")},
        {"Spanish", snowball, "spanish", spaced, spanishActs, spanishAnswers, false, {}, spanishShortStemForms, hunspellDictionary("es_ES")},
        {"Italian", snowball, "italian", spaced, italianActs, italianAnswers, false, {}, {}, hunspellDictionary("it_IT")},
        {"Portuguese", snowball, "portuguese", spaced, portugueseActs, portugueseAnswers, false, {}, portugueseShortStemForms, hunspellDictionary("pt_PT")},
        {"Dutch", snowball, "dutch", spaced, dutchActs, dutchAnswers, false, {}, {}, hunspellDictionary("nl")},
        {"Polish", hunspell, "pl_PL", spaced, polishActs, polishAnswers},
        {"Russian", snowball, "russian", spaced, russianActs, russianAnswers, false, {}, russianShortStemForms, hunspellDictionary("ru_RU")},
        {"Turkish", snowball, "turkish", spaced, turkishActs, turkishAnswers, true, {}, {}, hunspellDictionary("tr_TR")},
        {"Danish", snowball, "danish", spaced, danishActs, danishAnswers, false, {}, {}, hunspellDictionary("da_DK")},
        {"Swedish", snowball, "swedish", spaced, swedishActs, swedishAnswers, false, {}, {}, hunspellDictionary("sv_SE")},
        {"Norwegian", snowball, "norwegian", spaced, norwegianActs, norwegianAnswers, false, {}, {}, hunspellDictionary("nb_NO")},
        {"Finnish", snowball, "finnish", spaced, finnishActs, finnishAnswers, true, {}, finnishShortStemForms, voikkoDictionary("fi")},
        {"Hungarian", snowball, "hungarian", spaced, hungarianActs, hungarianAnswers, true, {}, {}, hunspellDictionary("hu_HU")},
        {"Romanian", snowball, "romanian", spaced, romanianActs, romanianAnswers, false, {}, {}, hunspellDictionary("ro_RO")},
        {"Catalan", snowball, "catalan", spaced, catalanActs, catalanAnswers, false, {}, {}, hunspellDictionary("ca")},
        {"Basque", snowball, "basque", spaced, basqueActs, basqueAnswers, true},
        {"Irish", snowball, "irish", spaced, irishActs, irishAnswers},
        {"Lithuanian", snowball, "lithuanian", spaced, lithuanianActs, lithuanianAnswers, false, {}, lithuanianShortStemForms, hunspellDictionary("lt_LT")},
        {"Indonesian", snowball, "indonesian", spaced, indonesianActs, indonesianAnswers, false, {}, {}, hunspellDictionary("id_ID")},
        {"Serbian", snowball, "serbian", spaced, serbianActs, serbianAnswers, false, {}, serbianShortStemForms, hunspellDictionary("sr_Latn_RS", "Serbian-Latin/BGN")},
        {"Greek", snowball, "greek", spaced, greekActs, greekAnswers},
        {"Armenian", snowball, "armenian", spaced, armenianActs, armenianAnswers},
        {"Arabic", snowball, "arabic", spaced, arabicActs, arabicAnswers, false, {}, {}, hunspellDictionary("ar")},
        {"Hindi", snowball, "hindi", spaced, hindiActs, hindiAnswers},
        {"Nepali", snowball, "nepali", spaced, nepaliActs, nepaliAnswers},
        {"Tamil", snowball, "tamil", spaced, tamilActs, tamilAnswers, true},
        {"Yiddish", snowball, "yiddish", spaced, yiddishActs, yiddishAnswers},
        {"Japanese", none, "", unspaced, japaneseActs, japaneseAnswers, false, japaneseHarmless},
        {"Chinese", none, "", unspacedSimplified, chineseActs, chineseAnswers, false, chineseHarmless},
        {"Korean", none, "", syllables, koreanActs, koreanAnswers, false, koreanHarmless},
    };
    // The reference is to the static vector, so callers may keep it for the run.
    return tables;
}

} // namespace tarvo
