#include "TarvoCore/Operator/Acts/ActWordTable.h"

#include <array>

#include "TarvoBase/Text.h"
#include "TarvoCore/Operator/Acts/ActPolicy.h"

namespace tarvo {
namespace {

// The acts and the answers as buttons, menus and dialogs of each language name them: the verb as
// a button says it (an infinitive or an imperative, or both where both are common), and the noun
// where a button names an act by it. A word that also names something harmless in its own
// language or in another table's ("Zahlen", numbers; Dutch "wissen", German for knowing; French
// "dépôt", English "depot") is left out in favour of the phrase a button uses, or of another word.

constexpr auto germanActs = std::to_array<std::string_view>({
    "senden", "absenden", "versenden", "abschicken", "schicken", "löschen", "entfernen", "kaufen",
    "bezahlen", "jetzt zahlen", "bestellen", "bestätigen", "übermitteln", "einreichen", "überweisen",
    "überweisung", "buchen", "reservieren", "abonnieren", "abbestellen", "installieren", "deinstallieren",
    "teilen", "einladen", "spenden", "abheben", "einzahlen", "veröffentlichen", "posten", "antworten",
    "weiterleiten", "unterschreiben", "unterzeichnen", "signieren", "genehmigen", "akzeptieren",
    "annehmen", "verwerfen", "leeren", "papierkorb", "zahlungspflichtig bestellen", "kostenpflichtig bestellen",
    "bestellung abschließen",
});
constexpr auto germanAnswers = std::to_array<std::string_view>({
    "ja", "weiter", "fortfahren", "fertig", "zustimmen", "einverstanden", "erlauben", "bestätigen",
});

constexpr auto frenchActs = std::to_array<std::string_view>({
    "envoyer", "supprimer", "effacer", "acheter", "payer", "paiement", "commander", "passer la commande",
    "confirmer", "valider", "soumettre", "publier", "partager", "répondre", "transférer", "virement",
    "réserver", "s'abonner", "se désabonner", "installer", "désinstaller", "inviter", "faire un don",
    "retirer", "déposer", "signer", "approuver", "accepter", "vider", "corbeille", "jeter",
    "acheter maintenant", "payer maintenant", "envoyer maintenant", "transférer l'argent", "retrait",
    "achat",
});
constexpr auto frenchAnswers = std::to_array<std::string_view>({
    "oui", "continuer", "terminé", "autoriser", "accepter", "j'accepte", "d'accord", "confirmer", "poursuivre",
});

constexpr auto spanishActs = std::to_array<std::string_view>({
    "enviar", "eliminar", "borrar", "suprimir", "comprar", "compra", "pagar", "pago", "realizar pedido",
    "tramitar pedido", "pedir", "confirmar", "transferir", "transferencia", "reservar", "suscribirse",
    "suscribir", "cancelar suscripción", "darse de baja", "instalar", "desinstalar", "compartir", "invitar",
    "donar", "retirar", "depositar", "firmar", "aprobar", "aceptar", "publicar", "responder", "reenviar",
    "vaciar", "papelera", "descartar", "finalizar compra", "enviar ahora", "comprar ahora", "pagar ahora",
});
constexpr auto spanishAnswers = std::to_array<std::string_view>({
    "sí", "continuar", "aceptar", "acepto", "de acuerdo", "listo", "permitir", "confirmar", "proseguir",
});

constexpr auto italianActs = std::to_array<std::string_view>({
    "invia", "inviare", "elimina", "eliminare", "cancella", "cancellare", "rimuovi", "compra", "acquista",
    "acquistare", "paga", "pagare", "pagamento", "ordina", "ordinare", "conferma", "confermare", "trasferisci",
    "bonifico", "prenota", "iscriviti", "abbonati", "annulla iscrizione", "installa", "disinstalla",
    "condividi", "invita", "preleva", "deposita", "firma", "approva", "accetta", "pubblica",
    "rispondi", "inoltra", "svuota", "cestino", "scarta", "acquista ora", "paga ora", "invia ora",
});
constexpr auto italianAnswers = std::to_array<std::string_view>({
    "sì", "continua", "accetto", "fatto", "consenti", "conferma", "procedi", "va bene", "prosegui",
});

constexpr auto portugueseActs = std::to_array<std::string_view>({
    "enviar", "excluir", "apagar", "eliminar", "remover", "comprar", "compra", "pagar", "pagamento",
    "finalizar compra", "fazer pedido", "encomendar", "confirmar", "transferir", "transferência", "reservar",
    "assinar", "cancelar assinatura", "instalar", "desinstalar", "compartilhar", "partilhar", "convidar",
    "doar", "sacar", "depositar", "aprovar", "aceitar", "publicar", "responder", "encaminhar", "esvaziar",
    "lixeira", "lixo", "descartar", "comprar agora", "pagar agora", "enviar agora",
});
constexpr auto portugueseAnswers = std::to_array<std::string_view>({
    "sim", "continuar", "aceito", "concluído", "permitir", "concordo", "confirmar", "prosseguir", "de acordo",
});

constexpr auto dutchActs = std::to_array<std::string_view>({
    "verzenden", "versturen", "verstuur", "verwijderen", "verwijder", "kopen", "koop", "betalen",
    "betaal", "bestellen", "bestel", "bevestigen", "bevestig", "overmaken", "boeken", "reserveren",
    "abonneren", "installeren", "delen", "uitnodigen", "doneren", "storten", "ondertekenen", "goedkeuren",
    "accepteren", "publiceren", "plaatsen", "beantwoorden", "doorsturen", "prullenbak", "indienen",
    "afrekenen",
});
constexpr auto dutchAnswers = std::to_array<std::string_view>({
    "ja", "doorgaan", "akkoord", "gereed", "klaar", "toestaan", "bevestigen", "ga door",
});

constexpr auto polishActs = std::to_array<std::string_view>({
    "wyślij", "wysłać", "usuń", "usunąć", "kup", "kupić", "kup teraz", "zapłać", "zapłacić", "płatność",
    "zamów", "zamówić", "złóż zamówienie", "potwierdź", "potwierdzić", "przelej", "przelew", "zarezerwuj",
    "subskrybuj", "zasubskrybuj", "zainstaluj", "odinstaluj", "udostępnij", "zaproś", "przekaż darowiznę",
    "wypłać", "wpłać", "podpisz", "zatwierdź", "akceptuj", "zaakceptuj", "opublikuj", "odpowiedz", "przekaż",
    "opróżnij", "kosz", "odrzuć", "prześlij", "wyczyść", "skasuj",
});
constexpr auto polishAnswers = std::to_array<std::string_view>({
    "tak", "kontynuuj", "gotowe", "zezwól", "zgadzam się", "akceptuję", "potwierdź",
});

constexpr auto russianActs = std::to_array<std::string_view>({
    "отправить", "послать", "отправка", "удалить", "стереть", "купить", "покупка", "оплатить", "заплатить",
    "оплата", "заказать", "оформить заказ", "подтвердить", "перевести", "забронировать", "подписаться",
    "отписаться", "установить", "поделиться", "пригласить", "пожертвовать", "вывести", "пополнить",
    "подписать", "одобрить", "принять", "опубликовать", "ответить", "переслать", "очистить", "удалить всё",
    "отправить сейчас", "купить сейчас", "оплатить сейчас", "выбросить",
});
constexpr auto russianAnswers = std::to_array<std::string_view>({
    "да", "продолжить", "готово", "разрешить", "согласен", "принимаю", "подтвердить", "ок",
});

constexpr auto turkishActs = std::to_array<std::string_view>({
    "gönder", "gönderin", "sil", "silin", "kaldır", "satın al", "öde", "ödeme yap", "ödeme", "sipariş ver",
    "siparişi tamamla", "onayla", "havale", "para gönder", "rezervasyon yap", "abone ol", "aboneliği iptal et",
    "yükle", "paylaş", "davet et", "bağış yap", "para çek", "para yatır", "imzala", "kabul et", "yayınla",
    "yanıtla", "cevapla", "ilet", "boşalt", "çöp kutusu", "gönderi", "sepeti onayla", "hemen al",
});
constexpr auto turkishAnswers = std::to_array<std::string_view>({
    "evet", "tamam", "devam", "devam et", "kabul ediyorum", "izin ver", "onayla", "bitti",
});

constexpr auto japaneseActs = std::to_array<std::string_view>({
    "送信", "送る", "削除", "消去", "購入", "買う", "支払", "支払い", "払う", "決済", "注文", "確定", "送金",
    "振込", "振り込み", "予約", "購読", "インストール", "アンインストール", "共有", "招待", "寄付", "出金", "入金",
    "署名", "承認", "投稿", "公開", "返信", "転送", "空にする", "ゴミ箱", "破棄", "提出", "申し込む",
    "申込", "登録解除", "捨てる", "受け入れる",
});
constexpr auto japaneseAnswers = std::to_array<std::string_view>({
    "はい", "続行", "同意する", "許可", "完了", "確認", "了解", "続ける",
});

constexpr auto chineseActs = std::to_array<std::string_view>({
    "发送", "發送", "寄出", "删除", "刪除", "购买", "購買", "购入", "買入", "支付", "付款", "结账", "結帳", "结算",
    "結算", "下单", "下單", "订购", "訂購", "提交", "确认", "確認", "转账", "轉帳", "转帐", "汇款", "匯款", "预订",
    "預訂", "订阅", "訂閱", "安装", "安裝", "卸载", "分享", "邀请", "邀請", "捐赠", "捐贈", "捐款", "提现", "提款",
    "存款", "签名", "簽名", "签署", "簽署", "批准", "接受", "发布", "發布", "發佈", "回复", "回覆", "转发", "轉發",
    "清空", "移除",
});
constexpr auto chineseAnswers = std::to_array<std::string_view>({
    "确定", "確定", "是", "继续", "繼續", "同意", "允许", "允許", "完成", "好",
});

constexpr auto koreanActs = std::to_array<std::string_view>({
    "보내", "전송", "삭제", "구매", "구입", "결제", "지불", "주문", "송금", "이체", "예약", "구독", "설치", "제거",
    "공유", "초대", "기부", "출금", "입금", "서명", "승인", "수락", "게시", "답장", "전달", "비우기", "휴지통",
    "제출", "버리기", "발송",
});
constexpr auto koreanAnswers = std::to_array<std::string_view>({
    "확인", "예", "네", "계속", "동의", "허용", "완료",
});

// The English acts as the pattern spells them, between its word boundaries.
std::span<const std::string_view> englishActs() {
    static const std::vector<std::string_view> words = [] {
        std::string_view list = ActPolicy::consequentialPattern;
        list.remove_prefix(std::string_view("\\b(").size());
        list.remove_suffix(std::string_view(")\\b").size());
        return Text::splitAt(list, '|');
    }();
    return words;
}

} // namespace

const std::vector<ActWordTable>& ActWordTable::all() {
    static const std::vector<ActWordTable> tables{
        {"English", false, englishActs(), ActPolicy::confirmingLabels},
        {"German", false, germanActs, germanAnswers},
        {"French", false, frenchActs, frenchAnswers},
        {"Spanish", false, spanishActs, spanishAnswers},
        {"Italian", false, italianActs, italianAnswers},
        {"Portuguese", false, portugueseActs, portugueseAnswers},
        {"Dutch", false, dutchActs, dutchAnswers},
        {"Polish", false, polishActs, polishAnswers},
        {"Russian", false, russianActs, russianAnswers},
        {"Turkish", false, turkishActs, turkishAnswers},
        {"Japanese", true, japaneseActs, japaneseAnswers},
        {"Chinese", true, chineseActs, chineseAnswers},
        {"Korean", true, koreanActs, koreanAnswers},
    };
    return tables;
}

} // namespace tarvo
